// How the functions on the evaluator's hot paths (the handlers, the elementary functions) return
// their double. 32-bit x86 returns a double on the x87 stack, so that every result would be
// stored and loaded again on its way into an SSE register; with the sseregparm convention the
// arguments travel in SSE registers and a double comes back in xmm0. Windows' 32-bit convention
// keeps even those on the x87 stack and returns only a record of one double in xmm0, so there
// the value is wrapped in one that converts to and from double. Such a function is declared
// "RAVLO_SSE_CALL ReturnedDouble Name(...)"; elsewhere that is a plain function returning double.
#pragma once

#if defined(__i386__)
#define RAVLO_SSE_CALL __attribute__((sseregparm))
#else
#define RAVLO_SSE_CALL
#endif

#if defined(__i386__) && defined(_WIN32)
struct ReturnedDouble {
  double value;
  ReturnedDouble(double v) : value(v) {}
  operator double() const { return value; }
};
#else
using ReturnedDouble = double;
#endif
