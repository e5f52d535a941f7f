/*
 * Steps a 32-bit linear congruential state; each draw returns its bits 16 to 30, 0..32767.
 */
#include "platform/random.h"

RandomState randomState{};

void SeedRandom(uint32_t seed) { randomState.state = seed; }

int32_t NextRandom() {
  randomState.state = randomState.state * 214013u + 2531011u;
  return static_cast<int32_t>((randomState.state >> 16) & 0x7FFFu);
}

void ResetRandomState() { randomState = RandomState{}; }
