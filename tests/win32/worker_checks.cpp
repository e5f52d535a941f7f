// The module's worker threads under Windows: a picture large enough for the worker pool starts its
// threads, StopModule ends them, a later frame starts them again, and FreeLibrary without
// StopModule leaves the module mapped (each worker holds a reference on it) instead of pulling the
// code out from under the workers. The process then ends without stopping them; run.sh's time
// limit catches a hang at exit. The threads are counted with a snapshot of the process.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>

#include "tests/win32/frame_run.h"
#include "tests/win32/host_checks.h"

namespace {

// Past the pool's half a million pixels, so that the move step and the output use the workers.
constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

int ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return count;
}

// Frames on the host's clock, 20 ms apart, until well past the splash: the move step runs.
bool RenderPastTheSplash(const ClockedModule& module, uint32_t* tick) {
  GuardedFrame frame;
  if (!MakeGuardedFrame(&frame, kWidth, kHeight, kWidth)) return false;
  AudioFrame audio;
  bool ok = true;
  for (int32_t i = 0; i < 100; ++i) {
    module.setTick(*tick);
    FillTestAudio(i, &audio);
    ok = module.record->RenderFrame(frame.pixels, kWidth, kHeight, kWidth, &audio) == 1 && ok;
    *tick += 20;
  }
  ok = ok && CountTouchedGuards(frame) == 0;
  FreeGuardedFrame(&frame);
  return ok;
}

}  // namespace

int RunWorkerChecks(const char* modulePath) {
  LoadedModule module;
  Check(LoadModuleFile(modulePath, &module) && module.QueryModule != nullptr, "LoadLibrary",
        "error %lu", GetLastError());
  if (module.QueryModule == nullptr) return 1;
  ClockedModule clocked{module.QueryModule(),
                        ModuleExport<void(RAVLO_CDECL*)(uint32_t)>(module, "RavloTestUseHostClock"),
                        ModuleExport<void(RAVLO_CDECL*)(uint32_t)>(module, "RavloTestSetTick"),
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};
  if (clocked.useHostClock == nullptr || clocked.setTick == nullptr) {
    Check(false, "the test variant's clock", "not exported");
    return 1;
  }
  TempFolder folder;
  char settingsPath[MAX_PATH];
  if (!MakeTempFolder(&folder) || !TempFilePath(folder, "ravlo.ini", settingsPath) ||
      !WriteTextFile(settingsPath, kSameResultSettings))
    return 1;
  const int before = ThreadsOfThisProcess();
  uint32_t tick = 5000;
  clocked.useHostClock(tick);
  clocked.record->StartModule();
  clocked.record->ReadSettings(settingsPath);
  const bool rendered = RenderPastTheSplash(clocked, &tick);
  const int running = ThreadsOfThisProcess();
  Check(rendered && running > before, "a large picture starts the worker threads",
        "%d threads before, %d after", before, running);
  clocked.record->StopModule();
  const int stopped = ThreadsOfThisProcess();
  Check(stopped == before, "StopModule ends them", "%d threads before, %d after StopModule", before,
        stopped);
  const bool again = RenderPastTheSplash(clocked, &tick);
  const int restarted = ThreadsOfThisProcess();
  Check(again && restarted > before, "frames after StopModule start them again", "%d threads",
        restarted);
  // Unloaded while the workers run: the module must stay mapped for them.
  FreeLibrary(module.handle);
  Check(GetModuleHandleA(modulePath) != nullptr,
        "FreeLibrary without StopModule leaves the module mapped",
        "the module is gone while %d threads run", ThreadsOfThisProcess());
  RemoveTempFolder(folder);
  return CheckFailures() != 0 ? 1 : 0;
}
