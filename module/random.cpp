#include "module/random.h"

RandomState randomState{};

void SeedRandom(uint32_t seed) { randomState.state = seed; }

int32_t NextRandom() {
  randomState.state = randomState.state * 214013u + 2531011u;
  return static_cast<int32_t>((randomState.state >> 16) & 0x7FFFu);
}

// The product is formed in 64 bits and wrapped to 32, as the signed 32-bit arithmetic of the
// definition does for every setting in range, without signed overflow in C++.
int32_t JitteredDuration(int32_t tenths) {
  const int32_t r = NextRandom();
  const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(tenths) * 100));
  const int32_t product =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(scaled) * (r % 100 + 50)));
  return product / 100;
}

void ResetRandomState() { randomState = RandomState{}; }
