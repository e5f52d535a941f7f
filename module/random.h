// The module's one random generator, seeded once by StartModule from the millisecond tick.
#pragma once

#include <cstdint>

struct RandomState {
  uint32_t state;
};
extern RandomState randomState;

void SeedRandom(uint32_t seed);
// state = state * 214013 + 2531011 (mod 2^32); yields (state >> 16) & 0x7FFF, 0..32767.
int32_t NextRandom();
// A hold or fade time of s tenths of a second, jittered to 50..149 % of the setting, in ms:
// s * 100 * (r mod 100 + 50) / 100, left to right in signed 32-bit integers.
int32_t JitteredDuration(int32_t tenths);
void ResetRandomState();
