// The waveform step of a frame: waveform scripts draw, rotate and morph.
#pragma once

// Step 6 of a frame.
void StepWaveforms();

// The name of the waveform script in use, shown after "Wave: "; null before the first pick.
extern const char* waveDisplayName;

void ResetWaveformState();
