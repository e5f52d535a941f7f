// Per-frame audio features and the nine audio variables of color, waveform and particle scripts.
#pragma once

#include <cstdint>

#include "script/script.h"

struct AudioFeatures {
  double leftPeak;
  double rightPeak;
  double midPeak;
  double leftBass;
  double rightBass;
  double midBass;
  double leftTreble;
  double rightTreble;
  double midTreble;
  // This frame's arrays in the host's AudioFrame; null until the first frame.
  const int8_t* leftWave;       // 512 samples
  const int8_t* rightWave;      // 512 samples
  const int8_t* leftSpectrum;   // 256 values
  const int8_t* rightSpectrum;  // 256 values
};
extern AudioFeatures audioFeatures;

// The nine variables, in the order of the features above; kept in the last nine slots of a
// script's kindBinding area.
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

void ComputeAudioFeatures(const int8_t* leftWave, const int8_t* rightWave,
                          const int8_t* leftSpectrum, const int8_t* rightSpectrum);
double MeasurePeak(const int8_t* waveform);
void BindAudioVariables(Script* script, AudioBinding& binding);
void RefreshAudioVariables(const AudioBinding& binding);

void ResetAudioState();
