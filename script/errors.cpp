// Compile and runtime error reporting: format the message, tell the hook, and show the notice
// when script debugging is on.
#include "script/errors.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "script/evaluator.h"
#include "script/script.h"
#include "script/script_state.h"

const char kCompileErrorTitle[] = "Rembic Compile Error";
const char kRuntimeErrorTitle[] = "Rembic Runtime Error";

// The longest source name a compile notice shows whole: a path the system can open is shorter.
constexpr int kLongestSourceName = 4096;
// Room for the compile notice: its header, a source name and a full message, so that a long path
// never cuts the message short.
constexpr int kCompileNoticeSize = kMessageSize + kLongestSourceName + 64;

void SetScriptDebugging(bool on) { scriptState.debugging = on ? 1 : 0; }

void SetScriptErrorHook(ScriptErrorHook hook, void* context) {
  scriptState.errorHook = hook;
  scriptState.errorHookContext = context;
}

namespace {

void Deliver(const ScriptErrorReport& report, const char* title) {
  if (scriptState.errorHook != nullptr) scriptState.errorHook(report, scriptState.errorHookContext);
  if (scriptState.debugging) PlatformShowWarning(title, report.noticeText);
}

}  // namespace

// The notice reads "Script: <source>\nLine: <line>\n\n<message>".
void ReportCompileError(const char* format, ...) {
  char message[kMessageSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  const char* source = scriptState.compileSourceName ? scriptState.compileSourceName : "Internal";
  char notice[kCompileNoticeSize];
  std::snprintf(notice, sizeof notice, "Script: %s\nLine: %d\n\n%s", source,
                static_cast<int>(scriptState.reader.lineCounter), message);
  const ScriptErrorReport report{ScriptErrorKind::Compile, source, scriptState.reader.lineCounter,
                                 message, notice};
  Deliver(report, kCompileErrorTitle);
}

// The one place that writes the runtime messages' start. "Sciprt" is the system's own spelling:
// users and hosts know the messages by it, so it must stay as it is. The notice text is the
// message itself.
void ReportRuntimeError(const Script* script, const char* reasonFormat, ...) {
  char message[kMessageSize] = "";
  const int start = std::snprintf(message, sizeof message, "Sciprt: %s\n\n", ScriptName(script));
  if (start >= 0 && start < kMessageSize - 1) {
    va_list arguments;
    va_start(arguments, reasonFormat);
    std::vsnprintf(message + start, sizeof message - static_cast<size_t>(start), reasonFormat,
                   arguments);
    va_end(arguments);
  }
  const ScriptErrorReport report{ScriptErrorKind::Runtime, nullptr, 0, message, message};
  Deliver(report, kRuntimeErrorTitle);
}
