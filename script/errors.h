// Reporting of compile and runtime errors. The notice is shown only when script debugging is on; a
// tool or a test may also install a hook that hears of every error whatever that setting says.
#pragma once

#include <cstdint>

enum class ScriptErrorKind : int32_t { Compile = 1, Runtime = 2 };

struct ScriptErrorReport {
  ScriptErrorKind kind;
  const char* sourceName;  // compile errors: the path or "Internal"; runtime errors: null
  int32_t line;            // compile errors: the reader's line counter; runtime errors: 0
  const char* message;     // the formatted message alone
  const char* noticeText;  // the whole text of the notice as it would be shown
};

// Whether errors are shown in the platform's warning notice. The module's settings set it from
// their debugScripts value whenever they are read; it is off at load and after ResetScriptState.
void SetScriptDebugging(bool on);

using ScriptErrorHook = void (*)(const ScriptErrorReport& report, void* context);
// Installs the hook (null removes it). ResetScriptState removes it too.
void SetScriptErrorHook(ScriptErrorHook hook, void* context);

extern const char kCompileErrorTitle[];  // "Rembic Compile Error"
extern const char kRuntimeErrorTitle[];  // "Rembic Runtime Error"
