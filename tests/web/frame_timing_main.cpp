// The native side of the browser's speed measurement (tests/web/run.sh compares the two):
//   ravlo_frame_timing WIDTH HEIGHT FRAMES [THREADS]   prints the milliseconds per frame
// THREADS limits the module's worker pool (1: none, as in the browser; default: the machine's).
// Scripts come from the current directory; the settings file goes to a fresh temporary folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "module/worker_pool.h"
#include "tests/web/frame_timing.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: ravlo_frame_timing WIDTH HEIGHT FRAMES [THREADS]\n");
    return 2;
  }
  if (argc == 5) SetWorkerPoolLimit(std::atoi(argv[4]));
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), frames = std::atoi(argv[3]);
  char folder[] = "/tmp/ravlo-timing-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string settings = std::string(folder) + "/ravlo.ini";
  const double ms = TimeFrames(width, height, frames, settings.c_str());
  std::remove(settings.c_str());
  rmdir(folder);
  if (ms < 0) return 1;
  std::printf("%.3f\n", ms / frames);
  return 0;
}
