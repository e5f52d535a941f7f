/*
 * Prints and counts check verdicts, makes and deletes a scratch folder, maps the module and hands
 * it to clock-driven runs. The failure count is the one piece of state kept between calls: Check
 * raises it and the runs turn it into their exit code. RunClocked ties the rest together: it loads
 * the module, looks up the test exports, makes the folder, calls the given run with a settings
 * path inside it, and removes the folder afterwards.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tests/win32/frame_run.h"
#include "tests/win32/host_checks.h"

namespace {
int checkFailures = 0;
}  // namespace

void Check(bool passed, const char* name, const char* detailFormat, ...) {
  if (passed) {
    std::printf("PASS %s\n", name);
  } else {
    ++checkFailures;
    std::printf("FAIL %s: ", name);
    va_list arguments;
    va_start(arguments, detailFormat);
    std::vprintf(detailFormat, arguments);
    va_end(arguments);
    std::printf("\n");
  }
  // Flushed at once, so the verdicts so far are not lost in the buffer if a later call into the
  // module crashes the process.
  std::fflush(stdout);
}

int CheckFailures() { return checkFailures; }

bool MakeTempFolder(TempFolder* folder) {
  char base[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof base, base);
  // On success the length excludes the terminator; when the buffer is too small it is the size
  // needed, so a value at or above the buffer size means no usable path.
  if (length == 0 || length >= sizeof base) return false;
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const int written =
        std::snprintf(folder->path, sizeof folder->path, "%sravlo-host-%lu-%u", base,
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof folder->path) return false;
    // Creating the folder is also the test that the name is free, so the folder is a new one.
    // Process 1234 tries ravlo-host-1234-0, then ravlo-host-1234-1; an error other than an
    // existing name ends the search, as another number would not help.
    if (CreateDirectoryA(folder->path, nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

namespace {

// Removes a folder with everything in it.
void RemoveTree(const char* path) {
  char pattern[MAX_PATH];
  if (std::snprintf(pattern, sizeof pattern, "%s\\*", path) >= MAX_PATH) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // Without this the recursion would enter the folder itself again and then its parent,
      // deleting files outside the tree.
      if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
        continue;
      char inner[MAX_PATH];
      if (std::snprintf(inner, sizeof inner, "%s\\%s", path, found.cFileName) >= MAX_PATH) continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(inner);
      else
        DeleteFileA(inner);
    } while (FindNextFileA(search, &found));
    // An open search keeps the directory in use, so it must be closed before the folder can be
    // removed.
    FindClose(search);
  }
  RemoveDirectoryA(path);
}

}  // namespace

void RemoveTempFolder(const TempFolder& folder) { RemoveTree(folder.path); }

bool TempFilePath(const TempFolder& folder, const char* name, char* out) {
  const int written = std::snprintf(out, MAX_PATH, "%s\\%s", folder.path, name);
  // snprintf returns the length the whole path needs: 259 characters still fit with the
  // terminator, 260 do not.
  return written > 0 && written < MAX_PATH;
}

bool LoadModuleFile(const char* path, LoadedModule* module) {
  // Cleared first, so that after a failed load the handle is null, which callers test.
  std::memset(module, 0, sizeof *module);
  module->handle = LoadLibraryA(path);
  if (module->handle == nullptr) return false;
  // A module handle is the address where the image is mapped, so its headers can be read from
  // there.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(module->handle);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  module->imageStart = base;
  module->imageSize = nt->OptionalHeader.SizeOfImage;
  // May be null while the load still counts as successful; callers check it before the call.
  module->QueryModule = ModuleExport<ModuleRecord*(RAVLO_CDECL*)()>(*module, "QueryModule");
  return true;
}

bool InsideImage(const LoadedModule& module, const void* address) {
  const uint8_t* at = static_cast<const uint8_t*>(address);
  // The end is exclusive: with a start of 0x10000000 and a size of 0x5000, 0x10004FFF is inside
  // and 0x10005000 is not.
  return at >= module.imageStart && at < module.imageStart + module.imageSize;
}

// The test variant on the host's clock; the hash lines go to standard output, the checks to
// standard error so that the two runs' outputs can be compared line by line.
// The test variant on the host's clock, as for the hashes: frames written to out by run.
int RunClocked(const char* modulePath, int (*run)(const ClockedModule&, const char*, FILE*)) {
  LoadedModule module;
  if (!LoadModuleFile(modulePath, &module) || module.QueryModule == nullptr) {
    std::fprintf(stderr, "FAIL hashes: cannot load %s (error %lu)\n", modulePath, GetLastError());
    return 1;
  }
  ClockedModule clocked;
  clocked.record = module.QueryModule();
  clocked.useHostClock =
      ModuleExport<void(RAVLO_CDECL*)(uint32_t)>(module, "RavloTestUseHostClock");
  clocked.setTick = ModuleExport<void(RAVLO_CDECL*)(uint32_t)>(module, "RavloTestSetTick");
  clocked.moveScriptCount =
      ModuleExport<int32_t(RAVLO_CDECL*)()>(module, "RavloTestMoveScriptCount");
  clocked.fillMoveMap =
      ModuleExport<int32_t(RAVLO_CDECL*)(int32_t)>(module, "RavloTestFillMoveMap");
  clocked.hashMoveMap = ModuleExport<uint64_t(RAVLO_CDECL*)()>(module, "RavloTestHashMoveMap");
  clocked.limitWorkers = ModuleExport<void(RAVLO_CDECL*)(int32_t)>(module, "RavloTestLimitWorkers");
  // Only the two clock exports decide whether this is the test variant; the other four reach the
  // run as looked up, null when absent.
  if (clocked.useHostClock == nullptr || clocked.setTick == nullptr) {
    std::fprintf(stderr, "FAIL hashes: %s is not the test variant\n", modulePath);
    return 1;
  }
  TempFolder folder;
  char settingsPath[MAX_PATH];
  if (!MakeTempFolder(&folder) || !TempFilePath(folder, "ravlo.ini", settingsPath)) return 1;
  // The run reports success by a positive count, so zero lines is a failure too.
  const int lines = run(clocked, settingsPath, stdout);
  RemoveTempFolder(folder);
  if (lines <= 0) std::fprintf(stderr, "FAIL hashes: the run failed (%d)\n", lines);
  return lines > 0 ? 0 : 1;
}

int RunHashes(const char* modulePath) { return RunClocked(modulePath, RunSameResultFrames); }

int RunTiming(const char* modulePath) { return RunClocked(modulePath, RunTimedFrames); }

int RunFullHdTiming(const char* modulePath) { return RunClocked(modulePath, RunTimedFullHdFrames); }

int RunMaps(const char* modulePath) { return RunClocked(modulePath, RunMapHashes); }
