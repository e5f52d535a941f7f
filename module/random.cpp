#include "module/random.h"

// The product is formed in 64 bits and wrapped to 32, as the signed 32-bit arithmetic of the
// definition does for every setting in range, without signed overflow in C++.
int32_t JitteredDuration(int32_t tenths) {
  const int32_t r = NextRandom();
  const int32_t scaled =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(tenths) * 100));
  const int32_t product =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(scaled) * (r % 100 + 50)));
  return product / 100;
}
