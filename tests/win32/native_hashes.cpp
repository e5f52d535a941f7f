// The native counterpart of the Windows test host's hash run: the same frames from the module
// linked in, on the same clock, so that tests/win32/run.sh can compare the two line by line.
//   ravlo_frame_hashes            hash lines to standard output
//   ravlo_frame_hashes --repeat   the run twice, the module put back to its state at load in
//                                 between; fails unless both runs agree
//   ravlo_frame_hashes --functions  the digests of the elementary functions (function_digests.h)
//   ravlo_frame_hashes --timing   the speed of the timed run (RunTimedFrames), for measuring by
//   hand
//   ravlo_frame_hashes --timing-1080  the speed at 1920 x 1080 on one thread (RunTimedFullHdFrames)
// Scripts come from the current directory; the settings file goes to a fresh temporary folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "module/module_state.h"
#include "module/worker_pool.h"
#include "platform/platform.h"
#include "tests/win32/frame_run.h"
#include "tests/win32/function_digests.h"
#include "tests/win32/map_fills.h"

namespace {

void UseHostClock(uint32_t tick) { PlatformUseVirtualClock(tick); }
void SetTick(uint32_t tick) { PlatformSetVirtualTick(tick); }
void LimitWorkers(int32_t threads) { SetWorkerPoolLimit(threads); }

// One run into a memory buffer; null when it failed.
char* RunIntoBuffer(const ClockedModule& module, const char* settingsPath, size_t* size) {
  char* text = nullptr;
  FILE* out = open_memstream(&text, size);
  if (out == nullptr) return nullptr;
  const int lines = RunSameResultFrames(module, settingsPath, out);
  std::fclose(out);
  if (lines > 0) return text;
  std::free(text);
  return nullptr;
}

int Repeat(const ClockedModule& module, const char* settingsPath) {
  size_t firstSize = 0, secondSize = 0;
  ResetModuleState();
  char* first = RunIntoBuffer(module, settingsPath, &firstSize);
  ResetModuleState();
  char* second = RunIntoBuffer(module, settingsPath, &secondSize);
  const bool same = first != nullptr && second != nullptr && firstSize == secondSize &&
                    std::memcmp(first, second, firstSize) == 0;
  std::printf("%s the run repeats after ResetModuleState\n", same ? "PASS" : "FAIL");
  std::free(first);
  std::free(second);
  return same ? 0 : 1;
}

// A fresh folder under TMPDIR (or /tmp) for the settings file; removed again by the caller.
bool MakeSettingsFolder(std::string* folder) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/ravlo-hashes-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  *folder = pattern;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool repeat = argc == 2 && std::strcmp(argv[1], "--repeat") == 0;
  const bool timing = argc == 2 && std::strcmp(argv[1], "--timing") == 0;
  const bool maps = argc == 2 && std::strcmp(argv[1], "--maps") == 0;
  const bool fullHd = argc == 2 && std::strcmp(argv[1], "--timing-1080") == 0;
  if (argc == 2 && std::strcmp(argv[1], "--functions") == 0) {
    PrintFunctionDigests(stdout);
    return 0;
  }
  if (argc != 1 && !repeat && !timing && !maps && !fullHd) {
    std::fprintf(stderr,
                 "usage: ravlo_frame_hashes [--repeat | --functions | --timing | --timing-1080 | "
                 "--maps]\n");
    return 2;
  }
  std::string folder;
  if (!MakeSettingsFolder(&folder)) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const std::string settingsPath = folder + "/ravlo.ini";
  ClockedModule module{QueryModule(),      UseHostClock,    SetTick,     LibraryMoveScriptCount,
                       FillLibraryMoveMap, HashBackMoveMap, LimitWorkers};
  int status = 0;
  if (repeat) {
    status = Repeat(module, settingsPath.c_str());
  } else if (timing) {
    status = RunTimedFrames(module, settingsPath.c_str(), stdout) > 0 ? 0 : 1;
  } else if (fullHd) {
    status = RunTimedFullHdFrames(module, settingsPath.c_str(), stdout) > 0 ? 0 : 1;
  } else if (maps) {
    status = RunMapHashes(module, settingsPath.c_str(), stdout) > 0 ? 0 : 1;
  } else {
    const int lines = RunSameResultFrames(module, settingsPath.c_str(), stdout);
    if (lines <= 0) std::fprintf(stderr, "the run failed (%d)\n", lines);
    status = lines > 0 ? 0 : 1;
  }
  std::remove(settingsPath.c_str());
  rmdir(folder.c_str());
  return status;
}
