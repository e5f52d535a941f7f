// What the language server's hover says about built-ins and a kind's variables, read from the
// user documents themselves (docs/rembic.md and docs/scripts.md, carried in the program), so that
// the editor and the documents cannot differ.
#pragma once

#include <string>
#include <vector>

#include "library/script_library.h"

struct BuiltinHelp {
  std::string operands;  // "2 or more"
  std::string yields;
  std::string example;  // the first example line of the reference that calls it, or ""
};

struct VariableHelp {
  std::string names;      // the table's first cell, as written: "`$SrcX`, `$SrcY`"
  std::string direction;  // "read after `init`"; for the audio table, what it measures
  std::string meaning;    // for the audio table, its range
};

// The reference's entry for a built-in (its name in any case); false when it has none.
bool FindBuiltinHelp(const std::string& name, BuiltinHelp* help);
// The kind's table row (or the audio table's, shared by every kind) that names the variable,
// written without its "$", in any case; a path variable such as X14 is found by its row of X0.
bool FindVariableHelp(ScriptKind kind, const std::string& name, VariableHelp* help);

// The names of every built-in the reference documents, in its order.
std::vector<std::string> DocumentedBuiltins();
