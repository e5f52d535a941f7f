// The one conversion of a double to a 32-bit integer, inline for the evaluator's hot paths, and
// the integer remainder of the built-ins that take one.
#pragma once

#include <cstdint>

// Truncates toward zero to 64 bits and keeps the low 32 bits (two's-complement wrap). NaN,
// infinities and magnitudes of 2^63 or more give 0, so no input meets an undefined conversion.
// Values whose truncation fits 32 bits, nearly all of them, take the direct 32-bit conversion: on
// 32-bit x86 the 64-bit one goes through the x87 unit and two control-word switches, several
// times slower, and the low 32 bits are the same either way.
inline int32_t DoubleToInt32(double value) {
  if (value < 2147483648.0 && value > -2147483649.0) return static_cast<int32_t>(value);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(value < kTwoTo63 && value > -kTwoTo63)) return 0;
  const auto wide = static_cast<uint64_t>(static_cast<int64_t>(value));
  return static_cast<int32_t>(static_cast<uint32_t>(wide));
}

// The remainder of truncating division by a divisor that is not 0; -2147483648 by -1 is 0 rather
// than an overflow.
inline int32_t TruncatedRemainder(int32_t dividend, int32_t divisor) {
  if (divisor == -1) return 0;
  return dividend % divisor;
}
