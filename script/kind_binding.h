// What every kind of script has in common when a layer takes it into use. "Pi" is set and the
// "init" block runs before the layer binds any variable or reads any flag, so that a script sets
// its flags in "init"; a flag left in a variable is 1 when the value is not 0, NaN counting as 0.
#pragma once

#include <cstdint>

#include "script/script.h"

constexpr double kPi = 3.141592653589793;

// Sets "Pi" to pi, then runs the script's "init" block (nothing when it has none).
void BeginKindBinding(Script* script);

int32_t ScriptFlag(double value);
// ScriptFlag of the variable's value; a variable the script never mentions reads 0.
int32_t ReadScriptFlag(Script* script, const char* name);
