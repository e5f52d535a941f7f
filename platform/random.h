// The module's one random generator. It sits beside the clock because the two together make a run
// repeatable: StartModule seeds it once from the millisecond tick, so the same start tick on the
// virtual clock gives the same draws and the same frames bit for bit. Every part of the module
// draws from it: the built-in "RND", the decay table, the choice of scripts, the hold and fade
// times (module/random.h) and the particle slots.
#pragma once

#include <cstdint>

struct RandomState {
  uint32_t state;
};
extern RandomState randomState;

void SeedRandom(uint32_t seed);
// state = state * 214013 + 2531011 (mod 2^32); yields (state >> 16) & 0x7FFF, 0..32767.
int32_t NextRandom();
void ResetRandomState();
