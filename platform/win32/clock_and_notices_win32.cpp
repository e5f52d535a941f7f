// Win32 side: the millisecond tick, the error stream and the default notice.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

// The system's millisecond count since start-up; it wraps after 49.7 days, which the callers allow
// for by comparing ticks as signed differences.
uint32_t PlatformRealTick() { return static_cast<uint32_t>(GetTickCount()); }

void PlatformEchoDefault(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// A warning box with no owner window, brought to the foreground so that it is seen even while the
// host's window is in front. It waits until the user closes it, which holds the calling thread.
void PlatformDefaultWarning(const char* title, const char* text) {
  MessageBoxA(nullptr, text, title, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}
