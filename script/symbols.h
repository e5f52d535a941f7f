// A script's names: variables and arrays looked up and created by name (symbols.cpp), and the
// rules for names the compiler shares with them.
#pragma once

#include "script/script.h"

// A letter or "_" first, then letters, digits and "_"; the empty name is not one.
bool IsIdentifier(const char* name);
// Whether the symbol lives in the script's reserved room (and is released with the script itself).
bool IsReservedSymbol(const Script* script, const Symbol* symbol);
bool SameTextIgnoringCase(const char* a, const char* b);
// The variable's cell, created when new; null when the script already has 256 variables or the
// name cannot be stored.
double* FindOrAddVariable(Script* script, const char* name);
// The array, created when new; null when it cannot be stored.
NumArray* FindOrAddArray(Script* script, const char* name);
