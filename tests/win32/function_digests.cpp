/*
 * Feeds our elementary functions and their C library counterparts the same pseudo-random arguments
 * and folds the result bits into one hash per side. Unary functions run from a table, each
 * restarting the generator. The two-argument functions share one generator in a single loop, so
 * adding or reordering a draw there changes their digests.
 */
#include "tests/win32/function_digests.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/elementary_functions.h"

namespace {

constexpr int kArguments = 200000;

// Arguments over many magnitudes, both signs, from a fixed generator.
double Argument(uint64_t* state, double range) {
  *state = *state * 6364136223846793005ull + 1442695040888963407ull;
  // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2^53, so nothing is
  // rounded here.
  const double unit = static_cast<double>(*state >> 11) / 9007199254740992.0;  // [0, 1)
  // With range 100, a unit of 0.75 gives 50; the result can be -range but not +range.
  return (2 * unit - 1) * range;
}

struct Digest {
  uint64_t hash = 14695981039346656037ull;
  // Hashes the bit pattern, not the value, so 0.0 and -0.0 count as different; the order of the
  // calls matters too.
  void Add(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    hash = (hash ^ bits) * 1099511628211ull;
  }
};

void PrintPair(FILE* out, const char* name, const Digest& ours, const Digest& library) {
  std::fprintf(out, "%s ours %016llx library %016llx\n", name,
               static_cast<unsigned long long>(ours.hash),
               static_cast<unsigned long long>(library.hash));
}

}  // namespace

void PrintFunctionDigests(FILE* out) {
  struct Unary {
    const char* name;
    RAVLO_SSE_CALL ReturnedDouble (*ours)(double);
    double (*library)(double);
    // Arguments span -range to range; 700 keeps exp finite, as doubles overflow just above 709.
    double range;
  } unary[] = {
      {"sin", MathSin, [](double x) { return std::sin(x); }, 100},
      {"cos", MathCos, [](double x) { return std::cos(x); }, 100},
      {"tan", MathTan, [](double x) { return std::tan(x); }, 100},
      {"atan", MathAtan, [](double x) { return std::atan(x); }, 50},
      {"exp", MathExp, [](double x) { return std::exp(x); }, 700},
      {"log", MathLog, [](double x) { return std::log(std::fabs(x)); }, 1000},
  };
  for (const Unary& f : unary) {
    uint64_t state = 20261224;
    Digest ours, library;
    for (int i = 0; i < kArguments; ++i) {
      double x = Argument(&state, f.range);
      // The library's log entry takes the absolute value itself, so ours must get it here.
      if (f.ours == MathLog) x = std::fabs(x);
      ours.Add(f.ours(x));
      library.Add(f.library(x));
    }
    PrintPair(out, f.name, ours, library);
  }
  uint64_t state = 20261225;
  Digest atan2Ours, atan2Library, powOurs, powLibrary, fmodOurs, fmodLibrary;
  for (int i = 0; i < kArguments; ++i) {
    // Separate declarators draw y before x; draws inside a call's argument list would have no
    // fixed order.
    const double y = Argument(&state, 10), x = Argument(&state, 10);
    atan2Ours.Add(MathAtan2(y, x));
    atan2Library.Add(std::atan2(y, x));
    // A negative base with a fractional power would give NaN.
    const double base = std::fabs(Argument(&state, 20)), power = Argument(&state, 30);
    powOurs.Add(MathPow(base, power));
    powLibrary.Add(std::pow(base, power));
    const double dividend = Argument(&state, 1000), divisor = Argument(&state, 3);
    fmodOurs.Add(MathFmod(dividend, divisor));
    fmodLibrary.Add(std::fmod(dividend, divisor));
  }
  PrintPair(out, "atan2", atan2Ours, atan2Library);
  PrintPair(out, "pow", powOurs, powLibrary);
  PrintPair(out, "fmod", fmodOurs, fmodLibrary);
}
