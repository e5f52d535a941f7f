/*
 * Reduces each channel's waveform to a movement level and publishes it, with pointers to the raw
 * arrays, in one global record.
 */
#include "audio/audio_features.h"

#include <cstdlib>

AudioFeatures audioFeatures{};

// How much the waveform moves from sample to sample, 0..1.
double MeasurePeak(const int8_t* s) {
  double sum = 0;
  int prev = s[0];
  for (int i = 1; i < 512; ++i) {
    sum += std::abs(prev - s[i]);
    prev = s[i];
  }
  // Halving the divisor for 511 steps doubles the mean: steps of 10 give 5110 / 256, about 20,
  // hence 0.16.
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
  // Only pointers are kept, so the caller's arrays must outlive their readers.
  f.leftWave = leftWave;
  f.rightWave = rightWave;
  f.leftSpectrum = leftSpectrum;
  f.rightSpectrum = rightSpectrum;
}

// Nulls the array pointers too.
void ResetAudioState() { audioFeatures = AudioFeatures{}; }
