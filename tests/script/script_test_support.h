// Helpers shared by the script tests: a fresh language state, a collector of reported errors, and
// compiling a text as the internal source. Files go into a TempFolder (tests/support).
#pragma once

#include <string>
#include <vector>

#include "script/errors.h"
#include "script/script.h"
#include "tests/support/temp_folder.h"

struct HeardError {
  ScriptErrorKind kind;
  int line;
  std::string message;
  std::string noticeText;
};

// Puts the language and the random generator back to their state at load, with seed 1, and
// collects every error reported while it lives.
class ScriptErrorLog {
 public:
  ScriptErrorLog();
  ~ScriptErrorLog();
  std::vector<HeardError> errors;
  // The runtime errors' reasons: the text after "Sciprt: <name>\n\n".
  std::vector<std::string> RuntimeReasons() const;
};

// Compiles text as the internal source.
Script* CompileText(const std::string& text);
