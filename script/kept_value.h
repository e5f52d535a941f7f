// The one NaN a script keeps, so that every way of running a block gives the same bits.
//
// Which NaN an operation gives depends on where the processor finds its operands: with two NaN
// operands x86 keeps the first one's, and for a commutative operation the compiler chooses which
// operand comes first, differently from one build to the next; WebAssembly leaves the sign of a
// NaN result open altogether. So the rule is made where a value is kept rather than where it is
// made. Every value stored into a variable or an array element (SET, "=", "+=", "-=", "*=", "/=",
// POLAR, CART, 3DROTATE) and every value ECHO prints is, when it is a NaN, the one NaN
// 0x7FF8000000000000 (quiet, sign clear, no payload; ECHO prints "nan"); the value the assignment
// gives is the one it stored. Between two stores a NaN may have either sign, but nothing can tell:
// every comparison with it is false but "!=", ABS, SIGN, POS, the integer operations and the map's
// edge treat all NaNs alike, and NEG of a NaN is again a NaN. The tree walk, the machine code
// (x86-64 and the 32-bit DLL) and the browser's code each apply the rule at every store.
#pragma once

#include <cstdint>

constexpr uint64_t kKeptNanBits = 0x7FF8000000000000;
// The compilers' own bit cast: the browser build's C++ library has no std::bit_cast.
constexpr double kKeptNan = __builtin_bit_cast(double, kKeptNanBits);

// The value as a script keeps it: itself, or for any NaN the one kept NaN.
inline double KeptValue(double value) { return value == value ? value : kKeptNan; }
