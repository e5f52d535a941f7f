// The runs of the Windows test host, and the small kit they share.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "module/module_record.h"

int RunHostChecks(const char* modulePath);  // the real host's sequence on the shipped module
int RunHashes(const char* modulePath);      // the frames of the same-result run, to stdout
int RunTiming(const char* modulePath);  // the speed of the timed run (RunTimedFrames), to stdout
int RunFullHdTiming(const char* modulePath);  // the same at 1920 x 1080 on one thread
int RunMaps(const char* modulePath);          // the map hashes (RunMapHashes), to stdout
int RunNoticeChecks(const char* modulePath);  // script errors reach the notice, nothing else
int RunWorkerChecks(
    const char* modulePath);  // the worker threads start, stop, and survive an unload
int RunVersionChecks(const char* modulePath);  // the version resource, as Windows reads it

// Prints "PASS name" or "FAIL name: detail" and counts the failures.
void Check(bool passed, const char* name, const char* detailFormat, ...)
    __attribute__((format(printf, 3, 4)));
int CheckFailures();

// The settings file of the host's run (host_settings.cpp): the user's file as the host writes it
// before the run, the whole file read into a new buffer (free it; null when missing), and the
// checks of what WriteSettings made of it; before is the file after an earlier write, or null.
extern const char kUserSettings[];
char* ReadWholeFile(const char* path);
void CheckWrittenSettings(const char* path, const char* before);

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder {
  char path[MAX_PATH];
};
bool MakeTempFolder(TempFolder* folder);
void RemoveTempFolder(const TempFolder& folder);
// folder\name into out (MAX_PATH bytes); false when it does not fit.
bool TempFilePath(const TempFolder& folder, const char* name, char* out);

// The module file loaded with LoadLibrary, its image bounds and its QueryModule.
struct LoadedModule {
  HMODULE handle;
  const uint8_t* imageStart;
  size_t imageSize;
  ModuleRecord*(RAVLO_CDECL* QueryModule)();
};
bool LoadModuleFile(const char* path, LoadedModule* module);
bool InsideImage(const LoadedModule& module, const void* address);

// An export of the module by name as a function of the given type, or null. The detour through
// void (*)() tells the compiler that the type is the caller's knowledge.
template <typename Function>
Function ModuleExport(const LoadedModule& module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(module.handle, name)));
}
