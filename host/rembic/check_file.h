// One script checked as "rembic check" checks it, from its text: the compile error with its notes,
// or the warnings (and, when asked, the probe's). The records are returned, not printed, so that
// the language server answers with the same texts as the tool prints.
#pragma once

#include <string>
#include <vector>

enum class Severity { Error, Warning, Note };

struct CheckRecord {
  int line;
  Severity severity;
  std::string message;
};

struct CheckOptions {
  bool warnings = true;
  bool werror = false;
  bool probe = false;
};

// name is the file's path or name: its extension names the kind of script.
std::vector<CheckRecord> CheckScriptText(const std::string& name, const std::string& text,
                                         const CheckOptions& options);

// The names the module exchanges with a script of the kind, learnt once from its binding.
struct CheckKind;
struct KindNames;
const KindNames& NamesOf(const CheckKind& kind);

// "error", "warning" or "note", as the tool prints it after "FILE:LINE: ".
const char* SeverityWord(Severity severity);

// Compiles text by a file's rules (a byte-order mark at the start, "//" comments per line, lines
// counted) with the error hook set to hear the first compile error; null after an error, with
// *line and *message set to it.
struct Script;
Script* CompileText(const std::string& text, const char* name, int* line, std::string* message);
