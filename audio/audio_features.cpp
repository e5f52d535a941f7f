#include "audio/audio_features.h"

#include <cstdlib>

AudioFeatures audioFeatures{};

namespace {
const char* const kAudioVariableNames[9] = {"LeftPeak",  "RightPeak",  "MidPeak",
                                            "LeftBass",  "RightBass",  "MidBass",
                                            "LeftTreble", "RightTreble", "MidTreble"};
}

AudioBinding& ScriptAudioBinding(Script* script) {
  static_assert(sizeof(AudioBinding) == kAudioBindingSlots * sizeof(BindingSlot), "nine slots");
  return KindBinding<AudioBinding>(script, kKindBindingSlots - kAudioBindingSlots);
}

// How much the waveform moves from sample to sample, 0..1.
double MeasurePeak(const int8_t* s) {
  double sum = 0;
  int prev = s[0];
  for (int i = 1; i < 512; ++i) {
    sum += std::abs(prev - s[i]);
    prev = s[i];
  }
  double v = sum / 256;
  if (v > 127) v = 127;
  return v / 127;
}

void ComputeAudioFeatures(const int8_t* leftWave, const int8_t* rightWave,
                          const int8_t* leftSpectrum, const int8_t* rightSpectrum) {
  AudioFeatures& f = audioFeatures;
  f.leftPeak = MeasurePeak(leftWave);
  f.rightPeak = MeasurePeak(rightWave);
  f.midPeak = (f.leftPeak + f.rightPeak) / 2;
  f.leftBass = 0;
  f.rightBass = 0;
  f.leftTreble = 0;
  f.rightTreble = 0;
  f.midBass = (f.leftBass + f.rightBass) / 2;
  f.midTreble = (f.leftTreble + f.rightTreble) / 2;
  f.leftWave = leftWave;
  f.rightWave = rightWave;
  f.leftSpectrum = leftSpectrum;
  f.rightSpectrum = rightSpectrum;
}

void BindAudioVariables(Script* script, AudioBinding& binding) {
  for (int i = 0; i < 9; ++i) binding.variables[i] = FindOrCreateVariable(script, kAudioVariableNames[i]);
}

void RefreshAudioVariables(const AudioBinding& binding) {
  const AudioFeatures& f = audioFeatures;
  const double values[9] = {f.leftPeak,  f.rightPeak,  f.midPeak,     f.leftBass, f.rightBass,
                            f.midBass,   f.leftTreble, f.rightTreble, f.midTreble};
  for (int i = 0; i < 9; ++i)
    if (binding.variables[i] != nullptr) *binding.variables[i] = values[i];
}

void ResetAudioState() { audioFeatures = AudioFeatures{}; }
