// A script's variables and arrays, looked up and created by name (symbols.cpp).
#pragma once

#include "script/script.h"

// Whether the symbol lives in the script's reserved room (and is released with the script itself).
bool IsReservedSymbol(const Script* script, const Symbol* symbol);
// The variable's cell, created when new; null when the script already has 256 variables or the
// name cannot be stored.
double* FindOrAddVariable(Script* script, const char* name);
// The array, created when new; null when it cannot be stored.
NumArray* FindOrAddArray(Script* script, const char* name);
