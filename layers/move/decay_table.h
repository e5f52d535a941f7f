// The darkening applied to every pixel as the picture moves.
#pragma once

#include <cstdint>

struct DecayTable {
  uint8_t entries[256];
};
extern DecayTable decayTable;

void BuildDecayTable();
