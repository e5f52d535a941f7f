// POSIX side: the millisecond tick, the error stream and the default notice.
#include <cstdio>
#include <ctime>

#include "platform/platform.h"

uint32_t PlatformRealTick() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
  return static_cast<uint32_t>(ms);
}

void PlatformEchoDefault(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// On POSIX there is no message box: the title and the text go to standard error.
void PlatformDefaultWarning(const char* title, const char* text) {
  std::fprintf(stderr, "%s\n%s\n", title, text);
  std::fflush(stderr);
}
