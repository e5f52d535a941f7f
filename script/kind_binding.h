// What every kind of script has in common when a layer takes it into use. "Pi" is set and the
// "init" block runs before the layer binds any variable or reads any flag, so that a script sets
// its flags in "init"; a flag left in a variable is 1 when the value is not 0, NaN counting as 0.
// Color, waveform and particle scripts also read the nine audio variables, bound here too.
#pragma once

#include <cstdint>

#include "script/script.h"

constexpr double kPi = 3.141592653589793;

// Sets "Pi" to pi, then runs the script's "init" block (nothing when it has none).
void BeginKindBinding(Script* script);

int32_t ScriptFlag(double value);
// ScriptFlag of the variable's value; a variable the script never mentions reads 0.
int32_t ReadScriptFlag(Script* script, const char* name);

// The nine audio variables, in the order of AudioFeatures' values; kept in the last nine slots of
// a script's kindBinding area.
struct AudioBinding {
  double* variables[9];
};
constexpr int kAudioBindingSlots = 9;
AudioBinding& ScriptAudioBinding(Script* script);

// A kind's binding record at the start of the kindBinding area, clear of the nine audio slots
// that color, waveform and particle scripts keep at its end.
template <class Binding>
Binding& KindBindingBeforeAudio(Script* script) {
  static_assert(sizeof(Binding) <= (kKindBindingSlots - kAudioBindingSlots) * sizeof(BindingSlot),
                "the binding overlaps the audio binding");
  return KindBinding<Binding>(script);
}

void BindAudioVariables(Script* script, AudioBinding& binding);
// Copies this frame's audio values into the bound variables.
void RefreshAudioVariables(const AudioBinding& binding);
