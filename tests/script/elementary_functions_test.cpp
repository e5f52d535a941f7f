// The elementary functions of our own: the special values as the C library gives them, and a sweep
// of arguments on which every result lies within one unit in the last place of the correctly
// rounded value (taken from the long double functions, whose 64-bit results round to it). The
// sweep also counts how often a result differs from the C library's double function, a figure
// for the notes on what changed; it is printed, not checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "script/elementary_functions.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

// Doubles in the order of their values as integers, so that neighbours differ by one.
int64_t Ordered(double x) {
  int64_t i;
  std::memcpy(&i, &x, sizeof i);
  return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
}

// The distance in units in the last place; NaN against NaN is 0, NaN against a number huge.
int64_t UlpDistance(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  const int64_t d = Ordered(a) - Ordered(b);
  return d < 0 ? -d : d;
}

// The same double, bit for bit (any NaN matches any NaN).
bool Same(double a, double b) {
  return UlpDistance(a, b) == 0 && std::signbit(a) == std::signbit(b);
}

struct Unary {
  const char* name;
  double (*ours)(double);
  double (*library)(double);
  long double (*reference)(long double);
};

const Unary kUnary[] = {
    {"sin", MathSin, [](double x) { return std::sin(x); }, [](long double x) { return sinl(x); }},
    {"cos", MathCos, [](double x) { return std::cos(x); }, [](long double x) { return cosl(x); }},
    {"tan", MathTan, [](double x) { return std::tan(x); }, [](long double x) { return tanl(x); }},
    {"atan", MathAtan, [](double x) { return std::atan(x); },
     [](long double x) { return atanl(x); }},
    {"exp", MathExp, [](double x) { return std::exp(x); }, [](long double x) { return expl(x); }},
    {"log", MathLog, [](double x) { return std::log(x); }, [](long double x) { return logl(x); }},
};

TEST(ElementaryFunctions, SpecialValuesAsTheCLibraryGivesThem) {
  const double specials[] = {0.0,
                             -0.0,
                             kInf,
                             -kInf,
                             kNaN,
                             1.0,
                             -1.0,
                             5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             710.0,
                             -746.0};
  for (const Unary& f : kUnary)
    for (double x : specials)
      EXPECT_TRUE(Same(f.ours(x), f.library(x)))
          << f.name << "(" << x << ") = " << f.ours(x) << ", the C library " << f.library(x);
  // Multiples of pi/2 (as doubles) for the functions with a period: correctly rounded. (The C
  // library's tan is one ulp off at 3 pi and 7 pi/2, where ours is not.)
  for (const Unary& f : kUnary) {
    if (f.ours != MathSin && f.ours != MathCos && f.ours != MathTan) continue;
    for (int k = -8; k <= 8; ++k) {
      const double x = k * kPi / 2;
      EXPECT_TRUE(Same(f.ours(x), static_cast<double>(f.reference(x))))
          << f.name << "(" << k << " pi/2)";
    }
  }
  const double planes[] = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, 1e300, -1e-300};
  for (double y : planes)
    for (double x : planes)
      EXPECT_TRUE(Same(MathAtan2(y, x), std::atan2(y, x))) << "atan2(" << y << ", " << x << ")";
}

// The C standard's cases of pow, and whole powers that are exact.
TEST(ElementaryFunctions, PowerSpecialCasesAndExactPowers) {
  // Every pair where the standard fixes the result, or the power is whole: 0, 1, infinities, NaN.
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5,   -0.5, 2.0,   -2.0,
                           3.0, -3.0, 2.5, kInf, -kInf, kNaN, 1e300, 1e-300};
  auto fixed = [](double v) {
    return v == 0 || std::fabs(v) == 1 || std::isinf(v) || std::isnan(v);
  };
  for (double x : values)
    for (double y : values)
      if (fixed(x) || fixed(y) || y == std::floor(y)) {
        EXPECT_TRUE(Same(MathPow(x, y), std::pow(x, y)))
            << "pow(" << x << ", " << y << ") = " << MathPow(x, y);
      }
  struct Exact {
    double x, y, result;
  } exact[] = {
      {2, 10, 1024},  {3, 5, 243},
      {10, 15, 1e15}, {-2, 3, -8},
      {1.5, 2, 2.25}, {4, 0.5, 2},
      {2, -2, 0.25},  {10, -1, 0.1},
      {7, 1, 7},      {0.1, 2, 0.1 * 0.1 == 0.010000000000000002 ? 0.010000000000000002 : 0.01}};
  for (const Exact& e : exact)
    EXPECT_EQ(MathPow(e.x, e.y), e.result) << "pow(" << e.x << ", " << e.y << ")";
}

// The remainder is exact, so ours must be the C library's bit for bit everywhere: the special
// values, signed zeros, subnormals, quotients of every size, and random pairs over the range.
TEST(ElementaryFunctions, RemainderIsTheCLibrarysBitForBit) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           2.0,
                           3.0,
                           -3.0,
                           0.1,
                           7.5,
                           1e300,
                           -1e300,
                           1e-300,
                           tiny,
                           -tiny,
                           3 * tiny,
                           2.2250738585072014e-308,
                           4503599627370497.0,
                           kInf,
                           -kInf,
                           kNaN};
  for (double x : values)
    for (double y : values)
      EXPECT_TRUE(Same(MathFmod(x, y), std::fmod(x, y)))
          << "fmod(" << x << ", " << y << ") = " << MathFmod(x, y);
  std::mt19937_64 rng(20261224);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  std::uniform_int_distribution<int> near(-8, 8);
  long differ = 0;
  for (int i = 0; i < 200000; ++i) {
    const int e = exponent(rng);
    const double x = std::ldexp(unit(rng), e);
    // Every second divisor near the dividend's size, for short quotients.
    const double y = std::ldexp(unit(rng), i % 2 == 0 ? exponent(rng) : e + near(rng));
    differ += !Same(MathFmod(x, y), std::fmod(x, y));
  }
  EXPECT_EQ(differ, 0);
}

// Arguments where each function does its work: a grid, random values over wide and narrow ranges,
// and the neighbourhoods of multiples of pi/2 for the trigonometric functions.
std::vector<double> SweepFor(const char* name, std::mt19937_64& rng) {
  std::vector<double> xs;
  const bool trig = name[0] == 's' || name[0] == 'c' || name[0] == 't';
  const double range = trig ? 100.0 : (name[0] == 'e' ? 740.0 : 50.0);
  for (int i = -20000; i <= 20000; ++i) xs.push_back(range * i / 20000.0);
  std::uniform_real_distribution<double> uniform(-range, range);
  std::uniform_int_distribution<int> exponent(-60, 60);
  for (int i = 0; i < 60000; ++i) xs.push_back(uniform(rng));
  for (int i = 0; i < 40000; ++i) xs.push_back(std::ldexp(uniform(rng) / range, exponent(rng)));
  if (trig) {
    for (int k = -2000; k <= 2000; ++k)
      for (int d = -3; d <= 3; ++d)
        xs.push_back(std::nextafter(k * kPi / 2, d < 0 ? -kInf : kInf) + d * 1e-9);
    std::uniform_int_distribution<int> huge(21, 1020);
    for (int i = 0; i < 5000; ++i) xs.push_back(std::ldexp(uniform(rng) / range, huge(rng)));
  }
  if (name[0] == 'l') {
    for (double& x : xs) x = std::fabs(x);
    for (int i = 1; i < 5000; ++i) xs.push_back(1.0 + (i - 2500) * 1e-12);
    for (int i = 0; i < 5000; ++i)
      xs.push_back(std::ldexp(1.0 + uniform(rng) / range / 2, exponent(rng) * 17));
  }
  return xs;
}

TEST(ElementaryFunctions, WithinOneUlpOfTheCorrectlyRoundedResultOverTheSweep) {
  std::mt19937_64 rng(20261224);
  for (const Unary& f : kUnary) {
    long worst = 0, differs = 0, count = 0;
    double worstAt = 0;
    for (double x : SweepFor(f.name, rng)) {
      const double rounded = static_cast<double>(f.reference(x));
      const int64_t d = UlpDistance(f.ours(x), rounded);
      if (d > worst) worst = static_cast<long>(d), worstAt = x;
      differs += !Same(f.ours(x), f.library(x));
      ++count;
    }
    EXPECT_LE(worst, 1) << f.name << " is " << worst << " ulp off at " << worstAt;
    std::printf(
        "%s: %ld arguments, at most %ld ulp from the correctly rounded result, %ld differ from the C library\n",
        f.name, count, worst, differs);
  }
}

TEST(ElementaryFunctions, TwoArgumentFunctionsWithinOneUlpOverTheSweep) {
  std::mt19937_64 rng(20261225);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  long worstAtan2 = 0, worstPow = 0, differsAtan2 = 0, differsPow = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double y = std::ldexp(uniform(rng), exponent(rng)),
                 x = std::ldexp(uniform(rng), exponent(rng));
    const double a = MathAtan2(y, x);
    worstAtan2 = std::max<long>(worstAtan2, UlpDistance(a, static_cast<double>(atan2l(y, x))));
    differsAtan2 += !Same(a, std::atan2(y, x));
    // Bases over many magnitudes, exponents that keep the result mostly in range, whole ones too.
    const double base = std::ldexp(std::fabs(uniform(rng)) + 0.5, exponent(rng));
    const double power = i % 4 == 0 ? std::round(uniform(rng) * 40)
                                    : uniform(rng) * 700 / (1 + std::fabs(std::log(base)));
    const double p = MathPow(base, power);
    worstPow = std::max<long>(worstPow, UlpDistance(p, static_cast<double>(powl(base, power))));
    differsPow += !Same(p, std::pow(base, power));
  }
  EXPECT_LE(worstAtan2, 1);
  EXPECT_LE(worstPow, 1);
  std::printf("atan2: %d arguments, at most %ld ulp, %ld differ from the C library\n", n,
              worstAtan2, differsAtan2);
  std::printf("pow: %d arguments, at most %ld ulp, %ld differ from the C library\n", n, worstPow,
              differsPow);
}

}  // namespace
