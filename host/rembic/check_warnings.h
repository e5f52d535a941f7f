// The warnings of "rembic check", found in the compiled script: blocks the module never runs,
// variables read but never set or set but never read, a missing main block, an empty script, and
// assignments to something that cannot hold a value.
#pragma once

#include <string>
#include <vector>

#include "host/rembic/check_kinds.h"
#include "script/script.h"

struct CheckWarning {
  int line;
  std::string message;
};

// The warnings for a compiled script; kind null checks the language alone (no kind is known, so
// nothing is said about blocks or variables the module provides).
std::vector<CheckWarning> FindWarnings(const Script* script, const CheckKind* kind,
                                       const KindNames* names);

// The variables the script stores into somewhere, as it spells them.
NameSet NamesTheScriptSets(const Script* script);

// How many leading operands of the call are the cells it stores into (0 for most calls);
// *compound is set when it reads them first ("+=" and the like).
int StoredOperands(const CallNode* node, bool* compound);

// Warnings in line order; warnings of one line keep the order in which they were found.
void SortWarnings(std::vector<CheckWarning>& warnings);
