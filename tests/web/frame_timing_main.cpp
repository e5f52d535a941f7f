// The native side of the browser's speed measurement (tests/web/run.sh compares the two):
//   ravlo_frame_timing WIDTH HEIGHT FRAMES   prints the milliseconds per frame
// Scripts come from the current directory; the settings file goes to a fresh temporary folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/web/frame_timing.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ravlo_frame_timing WIDTH HEIGHT FRAMES\n");
    return 2;
  }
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
