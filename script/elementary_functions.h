// The elementary functions that scripts and the move layer use, computed by code of our own rather
// than the C library's, so that the 32-bit Windows module and the Linux build compute the same
// double for every argument (each C library rounds its own way in the last bit, and the Windows
// runtime's are slow x87 instructions). Plain double arithmetic in a fixed order, compiled the
// same on both targets. Each result lies within one unit in the last place of the correctly
// rounded value; zeros, infinities, NaN and the C standard's special cases come out as the C
// library gives them. The square root needs nothing of ours: IEEE arithmetic rounds it exactly.
// They return their double in an SSE register on 32-bit x86 too (returned_double.h).
#pragma once

#include <cmath>

#include "script/returned_double.h"

#if defined(__i386__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

RAVLO_SSE_CALL ReturnedDouble MathSin(double x);
RAVLO_SSE_CALL ReturnedDouble MathCos(double x);
RAVLO_SSE_CALL ReturnedDouble MathTan(double x);
RAVLO_SSE_CALL ReturnedDouble MathAtan(double x);
RAVLO_SSE_CALL ReturnedDouble MathAtan2(double y, double x);
RAVLO_SSE_CALL ReturnedDouble MathExp(double x);
RAVLO_SSE_CALL ReturnedDouble MathLog(double x);
RAVLO_SSE_CALL ReturnedDouble MathPow(double x, double y);
// The C library's fmod: x - n y for the whole n = trunc(x / y), exactly (zeros keep the sign of x).
RAVLO_SSE_CALL ReturnedDouble MathFmod(double x, double y);

// |x|: the sign bit cleared, NaN included, as fabs does it. GCC's 32-bit x86 code takes the x87
// unit's fabs for this even where the arithmetic is SSE2's, a detour through memory on the way
// there and back; the SSE2 mask keeps the value in its register.
inline double MathAbs(double x) {
#if defined(__i386__) && defined(__SSE2__)
  const __m128d mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  return _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(x), mask));
#else
  return std::fabs(x);
#endif
}
