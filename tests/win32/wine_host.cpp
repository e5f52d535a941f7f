// The Windows console test host. It loads the module file the way a real host does and checks what
// a host relies on; run under Wine by tests/win32/run.sh.
//   ravlo_wine_host check <ravlo.svp>         the shipped module on the real clock
//   ravlo_wine_host hashes <ravlo-test.svp>   the test variant on the host's clock: frame hashes
//   ravlo_wine_host notices <ravlo-test.svp>  the test variant with script debugging on
//   ravlo_wine_host timing <ravlo-test.svp>   the test variant's speed, for measuring by hand
//   ravlo_wine_host timing-1080 <ravlo-test.svp>   the same at 1920 x 1080 on one thread
//   ravlo_wine_host workers <ravlo-test.svp>  the worker threads: started, stopped, kept on an
//   unload
//   ravlo_wine_host version <ravlo.svp>       the file's version resource, by the version API
// Scripts come from the current directory, as for a real host. Each check prints one line
// "PASS name" or "FAIL name: detail"; the exit status is 1 when any check failed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/win32/frame_run.h"
#include "tests/win32/host_checks.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: ravlo_wine_host check|hashes|maps|notices|timing|timing-1080|workers|version <module "
      "file>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  // A test must never wait for a dialog: no error boxes from the system either.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (std::strcmp(argv[1], "check") == 0) return RunHostChecks(argv[2]);
  if (std::strcmp(argv[1], "hashes") == 0) return RunHashes(argv[2]);
  if (std::strcmp(argv[1], "notices") == 0) return RunNoticeChecks(argv[2]);
  if (std::strcmp(argv[1], "timing") == 0) return RunTiming(argv[2]);
  if (std::strcmp(argv[1], "timing-1080") == 0) return RunFullHdTiming(argv[2]);
  if (std::strcmp(argv[1], "maps") == 0) return RunMaps(argv[2]);
  if (std::strcmp(argv[1], "workers") == 0) return RunWorkerChecks(argv[2]);
  if (std::strcmp(argv[1], "version") == 0) return RunVersionChecks(argv[2]);
  return Usage();
}
