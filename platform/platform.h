// The one interface between the module and the machine it runs on. Everything the module needs from
// the operating system goes through these functions: the millisecond tick, profile files, the
// current directory and its listing, the warning notice, the error stream and the text rasteriser
// (text_raster.h). The POSIX side lives in platform/posix, the Win32 side in platform/win32, and
// what both share (the virtual clock, the notice handler) in platform/common.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Time. The tick is a 32-bit millisecond count that wraps; callers compare ticks as signed 32-bit
// differences. Tests and offline rendering switch to the virtual clock, which only moves when it
// is told to, so that the same clock gives the same frames bit for bit.
uint32_t PlatformTick();
void PlatformUseVirtualClock(
    uint32_t startTick);  // from now on PlatformTick returns the virtual tick
void PlatformSetVirtualTick(uint32_t tick);
void PlatformAdvanceVirtualTick(uint32_t milliseconds);
void PlatformUseRealClock();
bool PlatformVirtualClockActive();

// Ticks later - earlier as a signed difference, right across a wrap of the count.
inline int32_t TickDifference(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}
// Whether tick now is at or past tick end.
inline bool TickReached(uint32_t now, uint32_t end) { return TickDifference(now, end) >= 0; }

// ---------------------------------------------------------------------------------------------
// Profile files (INI-style), with the semantics of the Windows private-profile functions: section
// and key names match without regard to case; a missing file, section or key gives the default;
// the value is cut to fit the buffer, NUL included. A write creates what is missing, replaces an
// existing value and keeps every other line as it was; it never leaves the user's file truncated.
// Returns the number of characters copied into the buffer (without the NUL).
// A profile file larger than this is no settings file: reads give the default and writes leave it
// alone, so that a wrong path can never make the module load or rewrite a huge file.
constexpr size_t kLargestProfileFileBytes = 4 * 1024 * 1024;
size_t PlatformReadProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, size_t bufferSize, const char* path);
// Returns true when the file was written or already held the value; on failure the POSIX side
// leaves errno saying why.
bool PlatformWriteProfileString(const char* section, const char* key, const char* value,
                                const char* path);

// ---------------------------------------------------------------------------------------------
// Current directory and listing. A listing walks the entries of the current directory whose names
// match a "*.ext" pattern (the extension compared without regard to case, as on the target).
bool PlatformChangeDirectory(const char* path);  // true on success; ".." goes back up
// Puts the directory side back to its state at load: no folder entered, so the next ".." goes to
// the parent of whatever the current directory is then. The current directory itself stays.
void PlatformResetDirectoryState();

struct DirectoryEntry {
  static constexpr int kNameCapacity = 260;  // the target's longest path, NUL included
  char name[kNameCapacity];
  bool isDirectory;
  bool attributesKnown;  // false when the entry's attributes could not be read
};
struct DirectoryListing;  // opaque, owned by the platform side
// Starts a listing of the current directory; returns none when nothing matches or the directory
// cannot be read. Fills the first entry.
DirectoryListing* PlatformListFirst(const char* pattern, DirectoryEntry* entry);
bool PlatformListNext(DirectoryListing* listing, DirectoryEntry* entry);  // false at the end
void PlatformListEnd(DirectoryListing* listing);

// ---------------------------------------------------------------------------------------------
// Notices. The module shows script errors in a warning notice that waits for the user. A host or a
// test installs its own handler; without one, the POSIX side writes title and text to standard
// error and the Win32 side shows a message box.
using WarningHandler = void (*)(const char* title, const char* text, void* context);
void PlatformShowWarning(const char* title, const char* text);
void PlatformSetWarningHandler(WarningHandler handler, void* context);  // null restores the default
void PlatformDefaultWarning(const char* title, const char* text);       // the side's own notice

// The standard error stream, as the script built-in "ECHO" writes it. A handler may take it over.
using EchoHandler = void (*)(const char* text, void* context);
void PlatformEcho(const char* text);
void PlatformSetEchoHandler(EchoHandler handler, void* context);  // null restores standard error

// ---------------------------------------------------------------------------------------------
// Threads, for the module's worker pool only (module/worker_pool.h): workers that split the
// per-pixel passes of a frame into bands. A side without threads reports one processor, and the
// pool then runs everything on the calling thread.
struct PlatformThread;             // opaque, owned by the platform side
struct PlatformSemaphore;          // a counting semaphore
int32_t PlatformProcessorCount();  // at least 1
// Starts body(context) on a thread of its own; none when no thread could be started. The Win32 side
// keeps the module loaded while the thread runs, so that unloading it can never pull the code out
// from under a worker that was not stopped.
PlatformThread* PlatformStartThread(void (*body)(void* context), void* context);
void PlatformJoinThread(PlatformThread* thread);  // waits for the thread's end and releases it
PlatformSemaphore* PlatformCreateSemaphore();     // none when it cannot be had; starts at 0
void PlatformPostSemaphore(PlatformSemaphore* semaphore, int32_t count);
void PlatformWaitSemaphore(PlatformSemaphore* semaphore);
void PlatformDestroySemaphore(PlatformSemaphore* semaphore);

// ---------------------------------------------------------------------------------------------
// Memory for machine code that the module writes itself (script/native_blocks.h). It is never
// writable and executable at once: PlatformAllocateCode gives writable memory of at least size
// bytes, none when the side has no such memory or it cannot be had; PlatformSealCode then makes
// the first codeBytes (a multiple of kCodePageBytes) executable and the rest, the code's data,
// read-only and not executable, and false means it could not, so that the code must not run.
// The user can turn the machine code off, to tell in the field whether it is behind a fault: with
// the environment variable RAVLO_NO_MACHINE_CODE set to anything but empty or "0" when the host
// starts, PlatformAllocateCode gives none and every block runs by the tree walk.
constexpr size_t kCodePageBytes = 4096;  // the page of every x86 system, the unit of protection
constexpr char kMachineCodeSwitch[] = "RAVLO_NO_MACHINE_CODE";
bool PlatformMachineCodeSwitchedOff();
void* PlatformAllocateCode(size_t size);
bool PlatformSealCode(void* memory, size_t size, size_t codeBytes);
void PlatformFreeCode(void* memory, size_t size);  // nothing for null
#if defined(__EMSCRIPTEN__)
// WebAssembly runs no code written into its memory; the browser side compiles a module from size
// bytes instead and instantiates it against the module's own memory and function table
// (script/wasm_blocks.cpp). The result is the place of its export "entry" in the table, which is
// what a pointer to it is, and *row that of its export "row" (0 without one); 0 when the browser
// refused the module or the user's switch turns the machine code off. Each place is released on
// its own and taken again.
uint32_t PlatformInstallCodeModule(const uint8_t* bytes, size_t size, uint32_t* row);
void PlatformReleaseCodeModule(uint32_t place);
#endif
