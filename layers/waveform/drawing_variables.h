// What the two kinds of script that draw, waveform and particle scripts, share in reading and
// writing their variables: references that are always usable, fades, scales and the script's own
// clock. It lives with the drawing primitives (primitives.h), which both kinds draw through.
#pragma once

#include <cstdint>

#include "script/script.h"

// References for the binding records, from FindOrCreateVariable. A script with no room for one
// more variable cannot mention the name, so the variable must behave as one it never sets: a
// value the script produces (a position, a fade) then reads 0 from a cell only the module reads,
// and a value the module supplies (Time, Step) goes to a cell only the module writes. Keeping
// the two apart stops the Time written each frame from reappearing as the script's Fade.
double* BindScriptValue(Script* script, const char* name);
double* BindModuleValue(Script* script, const char* name);
// A Fade value f as an intensity: ToInt32((1 - f) * 255) limited to 0..255.
RAVLO_SSE_CALL int32_t FadeIntensity(double fade);
// n limited to 0..255.
int32_t LimitIntensity(int32_t n);
// Script space to pixels: the position value * scale + half (truncated toward zero, 0 for values
// that do not convert).
// Both take their doubles in SSE registers on 32-bit x86 (returned_double.h).
RAVLO_SSE_CALL int32_t ScriptToPixel(double value, double scale, int32_t size);

// Seconds on the script's clock: the time base is taken at the first run after binding (the
// current tick with relativeTime, else 0), and Time counts unsigned milliseconds from it.
double ScriptSeconds(uint32_t& timeBase, int32_t& timeBaseSet, int32_t relativeTime);
