// The waveform step of a frame: waveform scripts draw, rotate and morph.
#pragma once

#include <cstdint>

#include "library/script_schedule.h"

// Step 6 of a frame.
void StepWaveforms();

// The rotation of the waveform scripts.
using WaveformSchedule = ScriptSchedule;
extern WaveformSchedule waveformSchedule;

void ResetWaveformState();
