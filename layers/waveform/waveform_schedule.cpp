// Placeholder until the waveforms land.
#include "layers/waveform/waveform_schedule.h"

const char* waveDisplayName = nullptr;

void StepWaveforms() {}
void ResetWaveformState() { waveDisplayName = nullptr; }
