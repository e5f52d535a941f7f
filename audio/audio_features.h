// Per-frame audio features: the nine values that color, waveform and particle scripts read as
// variables (script/kind_binding.h binds them), and this frame's raw arrays.
#pragma once

#include <cstdint>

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

// Step 2 of a frame: this frame's values and arrays from the host's audio record.
void ComputeAudioFeatures(const int8_t* leftWave, const int8_t* rightWave,
                          const int8_t* leftSpectrum, const int8_t* rightSpectrum);
double MeasurePeak(const int8_t* waveform);

void ResetAudioState();
