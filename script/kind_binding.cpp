/*
 * Looks up the audio variables by name once and keeps pointers to their cells, so that a refresh
 * is nine plain stores with no lookup. BindAudioVariables must fill a binding before
 * RefreshAudioVariables reads it. The name table and the list of values are matched by position
 * alone, so a change to one order needs the same change in the other.
 */
#include "script/kind_binding.h"

#include "audio/audio_features.h"
#include "script/work_budget.h"

namespace {
const char* const kAudioVariableNames[9] = {"LeftPeak",   "RightPeak",   "MidPeak",
                                            "LeftBass",   "RightBass",   "MidBass",
                                            "LeftTreble", "RightTreble", "MidTreble"};
}  // namespace

void BeginKindBinding(Script* script) {
  SetVariable(script, "Pi", kPi);
  RunInitWithinWork(script);
}

// NaN passes the first test, since it differs from 0, but fails the second because it never equals
// itself; 0.5 and -1 both give 1.
int32_t ScriptFlag(double value) { return value != 0 && value == value ? 1 : 0; }

int32_t ReadScriptFlag(Script* script, const char* name) {
  return ScriptFlag(GetVariable(script, name));
}

AudioBinding& ScriptAudioBinding(Script* script) {
  static_assert(sizeof(AudioBinding) == kAudioBindingSlots * sizeof(BindingSlot), "nine slots");
  return KindBinding<AudioBinding>(script, kKindBindingSlots - kAudioBindingSlots);
}

void BindAudioVariables(Script* script, AudioBinding& binding) {
  for (int i = 0; i < 9; ++i)
    binding.variables[i] = FindOrCreateVariable(script, kAudioVariableNames[i]);
}

void RefreshAudioVariables(const AudioBinding& binding) {
  const AudioFeatures& f = audioFeatures;
  const double values[9] = {f.leftPeak, f.rightPeak,  f.midPeak,     f.leftBass, f.rightBass,
                            f.midBass,  f.leftTreble, f.rightTreble, f.midTreble};
  for (int i = 0; i < 9; ++i)
    if (binding.variables[i] != nullptr) *binding.variables[i] = values[i];
}
