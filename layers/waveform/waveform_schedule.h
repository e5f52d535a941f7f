// The waveform step of a frame: waveform scripts draw, rotate and morph.
#pragma once

#include <cstdint>

#include "script/script.h"

// Step 6 of a frame.
void StepWaveforms();

// The rotation of the waveform scripts; all zero at load.
struct WaveformSchedule {
  Script* current;  // null before the first frame
  Script* next;     // the incoming script of a fade; afterwards equal to current
  int32_t fading;   // 1 during a fade
  uint32_t phaseStart;  // tick at which the present hold or fade began
  uint32_t phaseEnd;    // tick at which it ends
};
extern WaveformSchedule waveformSchedule;

void ResetWaveformState();
