// Placeholder until the move maps land: the picture keeps still.
#include "layers/move/move_feedback.h"

#include "layers/move/decay_table.h"
#include "module/intensity_buffers.h"

DecayTable decayTable{};
const char* moveDisplayName = nullptr;

void BuildDecayTable() {}

void ApplyMoveMap() {
  EnsureIntensityBuffers();
  SwapIntensityBuffers();
}

void ResetMoveState() {
  decayTable = DecayTable{};
  moveDisplayName = nullptr;
}
