// Web side: the millisecond tick from the page's clock, the error stream and the default notice.
// The page learns of notices through a hook it may set on the module object (Module.ravloNotice);
// without one they go to the browser's console, as standard error goes on the other platforms.
#include <emscripten.h>
#include <sys/stat.h>

#include <cmath>

#include "platform/platform.h"

namespace {

// Emscripten starts its process with a file-creation mask of 0777, so a settings file the module
// creates would carry no permissions, and the page could not read it back to keep it. Here the
// mask is the usual 022 of a POSIX process from the start; the object sits in this file because
// every build links it (the tick is always used).
struct UsualFileMask {
  UsualFileMask() { umask(022); }
};
const UsualFileMask usualFileMask;

}  // namespace

// The page's clock is performance.now(), milliseconds since the page started, as a double; the
// tick is its whole milliseconds taken modulo 2^32 like the target's tick count.
uint32_t PlatformRealTick() {
  const double now = emscripten_get_now();
  if (!(now >= 0.0)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(std::floor(now), 4294967296.0)));
}

// ECHO writes to the console as plain log lines: standard error would show in the console as
// errors, and a script that talks is no fault of the page's.
// The body is JavaScript, which the C++ layout would break.
// clang-format off
EM_JS(void, WebEcho, (const char* text), {
  const line = UTF8ToString(text);
  if (typeof Module.ravloEcho === 'function') Module.ravloEcho(line);
  else console.log(line);
});
// clang-format on

// The body is JavaScript, which the C++ layout would break.
// clang-format off
EM_JS(void, WebNotice, (const char* title, const char* text), {
  const t = UTF8ToString(title);
  const body = UTF8ToString(text);
  if (typeof Module.ravloNotice === 'function') Module.ravloNotice(t, body);
  else console.warn(t + '\n' + body);
});
// clang-format on

void PlatformEchoDefault(const char* text) { WebEcho(text != nullptr ? text : ""); }

// A page cannot hold the module up with a box that waits: the notice goes to the hook or the
// console and the frame goes on.
void PlatformDefaultWarning(const char* title, const char* text) {
  WebNotice(title != nullptr ? title : "", text != nullptr ? text : "");
}
