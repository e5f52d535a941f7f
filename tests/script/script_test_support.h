// Helpers shared by the script tests: a fresh language state, a collector of reported errors, and
// compiling a text as a file in a temporary directory.
#pragma once

#include <string>
#include <vector>

#include "script/errors.h"
#include "script/script.h"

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

// A directory of its own under the system's temporary directory, removed with the object.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  std::string Write(const std::string& name, const std::string& contents) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Compiles text as the internal source.
Script* CompileText(const std::string& text);
