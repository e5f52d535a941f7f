// The elementary functions of elementary_functions.h. Sine, cosine and tangent reduce the argument
// to [-pi/4, pi/4] with a quadrant number (in three steps of pi/2 split into 33-bit parts for
// moderate arguments, from the bits of 2/pi for huge ones) and evaluate polynomials on the reduced
// argument and its tail; the arc tangent reduces to [0, 7/16] about four break points; the
// exponential reduces by multiples of ln 2 / 64 and multiplies a table of 2^(j/64) by a short
// series; the logarithm splits off the exponent and uses a series in s = f / (2 + f). The power
// is computed from a logarithm carried in two doubles (a table of log(1 + i/128) leaves a short
// series), multiplied by the exponent in two doubles and passed to the exponential with the low
// part, so that large exponents keep their accuracy; whole exponents are powers by squaring in two
// doubles instead, which makes every exactly representable power exact. The polynomial coefficients
// are the classic minimax fits for these forms.
#include "script/elementary_functions.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__i386__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ---- bits of a double ---------------------------------------------------------------------

#if defined(__i386__) && defined(__SSE2__)
// 32-bit x86 holds a 64-bit integer in two registers. Stored as two halves and read back as one
// double, it waits until both stores have left for the cache (store forwarding cannot join
// them), a stall of a dozen cycles or more in the logarithm, the power and the exponential; and
// a double whose bits are read through memory stays in memory. SSE2 moves the halves between
// the registers instead.
inline uint64_t Bits(double x) {
  const __m128i v = _mm_castpd_si128(_mm_set_sd(x));
  const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  const auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(v, 32)));
  return static_cast<uint64_t>(high) << 32 | low;
}

inline double FromBits(uint64_t u) {
  const __m128i low = _mm_cvtsi32_si128(static_cast<int32_t>(static_cast<uint32_t>(u)));
  const __m128i high = _mm_cvtsi32_si128(static_cast<int32_t>(static_cast<uint32_t>(u >> 32)));
  return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_unpacklo_epi32(low, high)));
}
#else
inline uint64_t Bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

inline double FromBits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}
#endif

inline int32_t HighWord(double x) { return static_cast<int32_t>(Bits(x) >> 32); }
inline uint32_t LowWord(double x) { return static_cast<uint32_t>(Bits(x)); }
inline double WithLowWord(double x, uint32_t low) {
  return FromBits((Bits(x) & 0xFFFFFFFF00000000ull) | low);
}
inline double WithHighWord(double x, uint32_t high) {
  return FromBits((static_cast<uint64_t>(high) << 32) | (Bits(x) & 0xFFFFFFFFull));
}

// x times 2^k for -1022 <= k <= 1023: one multiplication by an exact power of two, which rounds
// only where the result is subnormal, the same on every target.
inline double Scale(double x, int k) { return x * FromBits(static_cast<uint64_t>(k + 1023) << 52); }

// ---- two-double arithmetic ----------------------------------------------------------------

// A value carried as hi + lo with |lo| at most half an ulp of hi.
struct Double2 {
  double hi;
  double lo;
};

// a + b exactly, for any a and b.
inline Double2 TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return Double2{s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly where |a| >= |b| (or a is 0).
inline Double2 FastTwoSum(double a, double b) {
  const double s = a + b;
  return Double2{s, b - (s - a)};
}

// The halves of a 53-bit significand, 26 bits each, for exact products without a fused multiply.
inline Double2 Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return Double2{hi, a - hi};
}

// a x b exactly, as long as nothing overflows or underflows. Always inline: a record of two
// doubles comes back through memory, and GCC's 32-bit x86 code did not inline this one.
[[gnu::always_inline]] inline Double2 TwoProduct(double a, double b) {
  const double p = a * b;
  const Double2 x = Split(a), y = Split(b);
  return Double2{p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

inline Double2 Add(Double2 a, Double2 b) {
  const Double2 s = TwoSum(a.hi, b.hi);
  return FastTwoSum(s.hi, s.lo + a.lo + b.lo);
}

inline Double2 Multiply(Double2 a, Double2 b) {
  const Double2 p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline Double2 Reciprocal(Double2 a) {
  const double q = 1.0 / a.hi;
  // 1 - q x a, exactly in its leading part, gives the correction of the quotient.
  const Double2 p = TwoProduct(q, a.hi);
  const double remainder = ((1.0 - p.hi) - p.lo) - q * a.lo;
  return FastTwoSum(q, remainder / a.hi);
}

// ---- reduction by pi/2 --------------------------------------------------------------------

constexpr double kInvPio2 = 6.36619772367581382433e-01;
// pi/2 in three parts of 33 bits and their tails: n x part is exact for n < 2^20.
constexpr double kPio2Part1 = 1.57079632673412561417e+00;
constexpr double kPio2Tail1 = 6.07710050650619224932e-11;
constexpr double kPio2Part2 = 6.07710050630396597660e-11;
constexpr double kPio2Tail2 = 2.02226624879595063154e-21;
constexpr double kPio2Part3 = 2.02226624871116645580e-21;
constexpr double kPio2Tail3 = 8.47842766036889956997e-32;
constexpr double kPio2Hi = 1.57079632679489655800e+00;
constexpr double kPio2Lo = 6.12323399573676603587e-17;

// The bits of 2/pi after the binary point, 32 at a time: enough for the largest doubles.
constexpr uint32_t kTwoOverPi[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};
constexpr int kTwoOverPiWords = sizeof kTwoOverPi / sizeof kTwoOverPi[0];

// x - n pi/2 for |x| below 2^20 pi/2, with n the nearest integer to x 2/pi; each further step is
// taken only when cancellation ate the bits the previous one gave.
int32_t ReduceModerate(double x, Double2* y) {
  const double rounder = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds to an integer
  const double fn = (x * kInvPio2 + rounder) - rounder;
  const int32_t n = static_cast<int32_t>(fn);
  double r = x - fn * kPio2Part1;
  double w = fn * kPio2Tail1;
  const int32_t exponent = (HighWord(x) >> 20) & 0x7FF;
  double y0 = r - w;
  if (exponent - ((HighWord(y0) >> 20) & 0x7FF) > 16) {
    const double t = r;
    w = fn * kPio2Part2;
    r = t - w;
    w = fn * kPio2Tail2 - ((t - r) - w);
    y0 = r - w;
    if (exponent - ((HighWord(y0) >> 20) & 0x7FF) > 49) {
      const double t2 = r;
      w = fn * kPio2Part3;
      r = t2 - w;
      w = fn * kPio2Tail3 - ((t2 - r) - w);
      y0 = r - w;
    }
  }
  y->hi = y0;
  y->lo = (r - y0) - w;
  return n;
}

// x 2/pi modulo 4 from the bits of 2/pi, for huge finite x: the 53-bit significand m times a
// window of seven words of 2/pi, which starts where the bits above it only add multiples of 4.
// The fraction that remains (about 160 bits) becomes a two-double multiple of pi/2. Never inline:
// its frame would otherwise be set up on every reduction, the moderate ones included.
[[gnu::noinline]] int32_t ReduceHuge(double x, Double2* y) {
  const uint64_t bits = Bits(x);
  const int32_t e = static_cast<int32_t>((bits >> 52) & 0x7FF) - 1075;  // x = m 2^e
  const uint64_t m = (bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
  constexpr int kWindow = 7;
  int32_t first = e >= 2 ? (e - 2) / 32 : 0;
  if (first + kWindow > kTwoOverPiWords) first = kTwoOverPiWords - kWindow;
  // The product m x window, in 32-bit limbs from the least significant one.
  uint32_t product[kWindow + 2] = {};
  const uint32_t mLimbs[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
  for (int i = 0; i < 2; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < kWindow; ++j) {
      const uint64_t word = kTwoOverPi[first + kWindow - 1 - j];
      const uint64_t t = static_cast<uint64_t>(mLimbs[i]) * word + product[i + j] + carry;
      product[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    product[i + kWindow] = static_cast<uint32_t>(carry);
  }
  // The product has s bits after the binary point; take the two integer bits above them and the
  // 128 fraction bits below.
  const int32_t s = 32 * (first + kWindow) - e;
  auto bitsAt = [&](int32_t position) -> uint64_t {  // the 64 bits from position up
    uint64_t out = 0;
    for (int b = 0; b < 64; ++b) {
      const int32_t p = position + b;
      if (p < 0 || p >= 32 * (kWindow + 2)) continue;
      out |= static_cast<uint64_t>((product[p / 32] >> (p % 32)) & 1u) << b;
    }
    return out;
  };
  int32_t n = static_cast<int32_t>(bitsAt(s) & 3);
  uint64_t fracHi = bitsAt(s - 64);
  uint64_t fracLo = bitsAt(s - 128);
  // A fraction of a half or more counts from the next multiple, negative: |y| <= pi/4.
  bool negative = false;
  if (fracHi >> 63) {
    n = (n + 1) & 3;
    negative = true;
    fracLo = ~fracLo + 1;
    fracHi = ~fracHi + (fracLo == 0 ? 1 : 0);
  }
  // The fraction as a two-double value: its leading 53 bits, then the next 53.
  int shift = 0;
  while (shift < 64 && ((fracHi >> (63 - shift)) & 1) == 0) ++shift;
  if (shift > 0) {
    fracHi = shift == 64 ? fracLo : (fracHi << shift) | (fracLo >> (64 - shift));
    fracLo = shift == 64 ? 0 : fracLo << shift;
  }
  const double a = static_cast<double>(fracHi >> 11);
  const double b = static_cast<double>(((fracHi & 0x7FF) << 42) | (fracLo >> 22));
  const Double2 f = FastTwoSum(Scale(a, -53 - shift), Scale(b, -106 - shift));
  const Double2 r = Multiply(f, Double2{kPio2Hi, kPio2Lo});
  y->hi = negative ? -r.hi : r.hi;
  y->lo = negative ? -r.lo : r.lo;
  if (bits >> 63) {
    y->hi = -y->hi;
    y->lo = -y->lo;
    n = -n;
  }
  return n;
}

// x - n pi/2 with |result| <= pi/4 (about), for finite |x| > pi/4; returns n (its low two bits
// are what matters).
int32_t ReducePio2(double x, Double2* y) {
  const int32_t ix = HighWord(x) & 0x7FFFFFFF;
  if (ix < 0x413921FB) return ReduceModerate(x, y);  // |x| < 2^20 pi/2
  return ReduceHuge(x, y);
}

// ---- kernels on [-pi/4, pi/4], x + y the reduced argument ---------------------------------

constexpr double kS1 = -1.66666666666666324348e-01;
constexpr double kS2 = 8.33333333332248946124e-03;
constexpr double kS3 = -1.98412698298579493134e-04;
constexpr double kS4 = 2.75573137070700676789e-06;
constexpr double kS5 = -2.50507602534068634195e-08;
constexpr double kS6 = 1.58969099521155010221e-10;

RAVLO_SSE_CALL ReturnedDouble KernelSin(double x, double y, bool withTail) {
  const double z = x * x;
  const double v = z * x;
  const double r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
  if (!withTail) return x + v * (kS1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

constexpr double kC1 = 4.16666666666666019037e-02;
constexpr double kC2 = -1.38888888888741095749e-03;
constexpr double kC3 = 2.48015872894767294178e-05;
constexpr double kC4 = -2.75573143513906633035e-07;
constexpr double kC5 = 2.08757232129817482790e-09;
constexpr double kC6 = -1.13596475577881948265e-11;

// 1 - x^2/2 is formed so that its rounding error is carried into the rest of the sum.
RAVLO_SSE_CALL ReturnedDouble KernelCos(double x, double y) {
  const double z = x * x;
  const double w = z * z;
  const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
  const double hz = 0.5 * z;
  const double one = 1.0 - hz;
  return one + (((1.0 - one) - hz) + (z * r - x * y));
}

constexpr double kT[13] = {
    3.33333333333334091986e-01, 1.33333333333201242699e-01, 5.39682539762260521377e-02,
    2.18694882948595424599e-02, 8.86323982359930005737e-03, 3.59207910759131235356e-03,
    1.45620945432529025516e-03, 5.88041240820264096874e-04, 2.46463134818469906812e-04,
    7.81794442939557092300e-05, 7.14072491382608190305e-05, -1.85586374855275456654e-05,
    2.59073051863633712884e-05,
};
constexpr double kPio4 = 7.85398163397448278999e-01;
constexpr double kPio4Lo = 3.06161699786838301793e-17;

// tan(x + y) when odd is false, -1 / tan(x + y) when it is true. Near pi/4 the argument is
// mirrored to pi/4 - x, where the polynomial converges fast.
RAVLO_SSE_CALL ReturnedDouble KernelTan(double x, double y, bool odd) {
  const int32_t hx = HighWord(x);
  const int32_t ix = hx & 0x7FFFFFFF;
  if (ix < 0x3E300000) {  // |x| < 2^-28: tan is x + y to within far less than an ulp
    if (!odd) return y == 0 ? x : x + y;
    // -1 / (x + y) = q + (the quotient's own error) + q^2 y, with q = -1 / x.
    const double q = -1.0 / x;
    const Double2 p = TwoProduct(q, x);
    return q + (((-1.0 - p.hi) - p.lo) / x + q * q * y);
  }
  const bool big = ix >= 0x3FE59428;  // |x| >= 0.6744
  if (big) {
    if (hx < 0) {
      x = -x;
      y = -y;
    }
    x = (kPio4 - x) + (kPio4Lo - y);
    y = 0.0;
  }
  double z = x * x;
  double w = z * z;
  double r = kT[1] + w * (kT[3] + w * (kT[5] + w * (kT[7] + w * (kT[9] + w * kT[11]))));
  double v = z * (kT[2] + w * (kT[4] + w * (kT[6] + w * (kT[8] + w * (kT[10] + w * kT[12])))));
  const double s = z * x;
  r = y + z * (s * (r + v) + y);
  r += kT[0] * s;
  w = x + r;
  if (big) {
    v = odd ? -1.0 : 1.0;
    return static_cast<double>(1 - ((hx >> 30) & 2)) * (v - 2.0 * (x - (w * w / (w + v) - r)));
  }
  if (!odd) return w;
  // -1 / (x + r), with the quotient's rounding error corrected from the split halves.
  z = WithLowWord(w, 0);
  v = r - (z - x);
  double t = -1.0 / w;
  const double a = t;
  t = WithLowWord(t, 0);
  const double sum = 1.0 + t * z;
  return t + a * (sum + t * v);
}

// ---- arc tangent --------------------------------------------------------------------------

constexpr double kAtanHi[4] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                               9.82793723247329054082e-01, 1.57079632679489655800e+00};
constexpr double kAtanLo[4] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                               1.39033110312309984516e-17, 6.12323399573676603587e-17};
constexpr double kAT[11] = {
    3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
    -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
    6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
    -3.65315727442169155270e-02, 1.62858201153657823623e-02,
};

// The reduced argument t and the break point: atan(x) = atan(point) + atan(t).
RAVLO_SSE_CALL ReturnedDouble AtanReduced(double x, int32_t ix, int* point) {
  if (ix < 0x3FDC0000) {  // |x| < 7/16
    *point = -1;
    return x;
  }
  x = MathAbs(x);
  if (ix < 0x3FE60000) {  // 7/16 <= |x| < 11/16
    *point = 0;
    return (2.0 * x - 1.0) / (2.0 + x);
  }
  if (ix < 0x3FF30000) {  // 11/16 <= |x| < 19/16
    *point = 1;
    return (x - 1.0) / (x + 1.0);
  }
  if (ix < 0x40038000) {  // 19/16 <= |x| < 39/16
    *point = 2;
    return (x - 1.5) / (1.0 + 1.5 * x);
  }
  *point = 3;
  return -1.0 / x;
}

// ---- exponential --------------------------------------------------------------------------

// 2^(j/64), as the nearest double and the rest.
constexpr Double2 kExp2Table[64] = {
    {1.0, 0.0},
    {1.0108892860517005, -1.5234778603368577e-17},
    {1.0218971486541166, 5.109225028973444e-17},
    {1.0330248790212284, 7.600838874027088e-18},
    {1.0442737824274138, 8.551889705537965e-17},
    {1.0556451783605572, 1.759325738772092e-18},
    {1.0671404006768237, -7.899853966841582e-17},
    {1.0787607977571199, -6.656660436056593e-17},
    {1.0905077326652577, -3.046782079812471e-17},
    {1.102382583307841, 5.2660368715706944e-17},
    {1.1143867425958924, 1.0410278456845571e-16},
    {1.1265216186082418, 5.165856758795457e-17},
    {1.1387886347566916, 8.912812676025408e-17},
    {1.1511892299529827, 3.250710218863827e-17},
    {1.1637248587775775, 3.8292048369240935e-17},
    {1.1763969916502812, 5.554203254218079e-17},
    {1.189207115002721, 3.982015231465646e-17},
    {1.202156731452703, 6.644981499252301e-17},
    {1.215247359980469, -7.712630692681488e-17},
    {1.22848053610687, -1.89878163130253e-17},
    {1.241857812073484, 4.658027591836937e-17},
    {1.255380757024691, -6.7113898212968784e-18},
    {1.2690509571917332, 2.667932131342186e-18},
    {1.2828700160787783, 1.713594918243561e-17},
    {1.2968395546510096, 2.5382502794888315e-17},
    {1.3109612115247644, -7.181536135519454e-17},
    {1.3252366431597413, -2.8587312100388614e-17},
    {1.339667524053303, 8.927282594831732e-17},
    {1.3542555469368927, 7.70094837980299e-17},
    {1.3690024229745905, 9.593797919118849e-17},
    {1.383909881963832, -6.770511658794786e-17},
    {1.3989796725383112, -9.614213209051323e-17},
    {1.4142135623730951, -9.667293313452913e-17},
    {1.42961333839197, -1.2031642489053655e-17},
    {1.4451808069770467, -3.0237581349939873e-17},
    {1.460917794180647, -5.600377186075216e-17},
    {1.4768261459394993, -3.483994556892796e-17},
    {1.4929077282912648, 1.4192920154284036e-17},
    {1.5091644275934228, -1.016455327754295e-16},
    {1.5255981507445384, -1.1024941712342561e-16},
    {1.5422108254079407, 7.949834809697621e-17},
    {1.559004400237837, 3.7812070533575275e-17},
    {1.5759808451078865, -1.0136916471278304e-17},
    {1.593142151342267, -1.0094406542311964e-16},
    {1.6104903319492543, 2.4707192569797888e-17},
    {1.6280274218573478, -6.712955084707084e-17},
    {1.645755478153965, -1.0125679913674773e-16},
    {1.6636765803267364, 5.8909926967131e-17},
    {1.681792830507429, 8.199010020581497e-17},
    {1.7001063537185235, -8.0237193703977e-18},
    {1.718619298122478, -1.851380418263111e-17},
    {1.7373338352737062, 3.164389299292957e-17},
    {1.7562521603732995, 2.960140695448873e-17},
    {1.7753764925265212, 6.429731796556572e-17},
    {1.7947090750031072, 1.8227458427912087e-17},
    {1.8142521755003989, -9.969531538920349e-17},
    {1.8340080864093424, 3.283107224245627e-17},
    {1.8539791250833855, 9.761887490727594e-17},
    {1.8741676341103, -6.122763413004143e-17},
    {1.8945759815869656, 3.4034035352165297e-17},
    {1.9152065613971474, -1.0619946056195963e-16},
    {1.9360617934922943, 1.0332385960676326e-16},
    {1.9571441241754002, 8.960767791036668e-17},
    {1.978456026387951, 4.0388753109278167e-17},
};
constexpr double kSixtyFourOverLn2 = 92.33248261689366;
// ln 2 / 64 in a 36-bit head (k x head is exact for every k that reaches the range) and its tail.
constexpr double kLn2Over64Head = 0.010830424696223417;
constexpr double kLn2Over64Tail = 2.572804622327669e-14;
constexpr double kExpOverflow = 7.09782712893383973096e+02;
constexpr double kExpUnderflow = -7.45133219101941108420e+02;

// exp(x + tail) for finite x inside the range where the result is finite and not 0 (the callers
// check), with |tail| tiny beside x: x = (64 k + j) ln 2 / 64 + r with |r| <= ln 2 / 128, and
// exp(x) = 2^k 2^(j/64) (1 + p) with p = exp(r) - 1 from its series. The one rounding of the last
// addition is nearly all the error, so results are nearly always correctly rounded.
RAVLO_SSE_CALL ReturnedDouble ExpWithTail(double x, double tail) {
  const double scaled = x * kSixtyFourOverLn2;
  const int32_t n = static_cast<int32_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  const double fn = n;
  // r in two doubles: the head's product is exact and close to x, the tail's part is not tiny
  // (up to 2^-29) and must enter the series' square too.
  const Double2 reduced = FastTwoSum(x - fn * kLn2Over64Head, tail - fn * kLn2Over64Tail);
  const double r = reduced.hi;
  const int32_t j = n & 63;
  const int32_t k = (n - j) / 64;
  const double p =
      r + (reduced.lo +
           r * r *
               (0.5 + r * (1.0 / 6 +
                           r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720 + r * (1.0 / 5040)))))));
  const Double2& t = kExp2Table[j];
  const double y = t.hi + (t.lo + t.hi * p);
  if (k >= -1021) return Scale(y, k);
  // Subnormal results: scaled into the normal range first, so that they are rounded once.
  return Scale(Scale(y, k + 1000), -1000);
}

// ---- logarithm ----------------------------------------------------------------------------

constexpr double kLn2Hi = 6.93147180369123816490e-01;  // its low 32 bits are 0
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kTwo54 = 1.80143985094819840000e+16;
constexpr double kLg1 = 6.666666666666735130e-01;
constexpr double kLg2 = 3.999999999940941908e-01;
constexpr double kLg3 = 2.857142874366239149e-01;
constexpr double kLg4 = 2.222219843214978396e-01;
constexpr double kLg5 = 1.818357216161805012e-01;
constexpr double kLg6 = 1.531383769920937332e-01;
constexpr double kLg7 = 1.479819860511658591e-01;

// ---- logarithm in two doubles, for the power ----------------------------------------------

// log(1 + i/128), as the nearest double and the rest.
constexpr Double2 kLogTable[128] = {{0.0, 0.0},
                                    {0.007782140442054949, -1.2819179123343845e-20},
                                    {0.015504186535965254, -3.278321022892429e-19},
                                    {0.02316705928153438, -1.1769544932063305e-18},
                                    {0.030771658666753687, 1.0431732029005968e-18},
                                    {0.0383188643021366, -2.357996157351286e-18},
                                    {0.0458095360312942, 1.902959866474257e-18},
                                    {0.053244514518812285, -1.665575816973663e-18},
                                    {0.06062462181643484, 2.6424025938726934e-18},
                                    {0.06795066190850775, -1.2802141240611733e-18},
                                    {0.07522342123758753, -5.930604196293241e-18},
                                    {0.08244366921107459, 5.700437773813987e-18},
                                    {0.08961215868968714, -5.4268129336647135e-18},
                                    {0.09672962645855111, -5.597397486289965e-19},
                                    {0.10379679368164356, 5.47772415726659e-18},
                                    {0.11081436634029011, 1.183748342825649e-18},
                                    {0.11778303565638346, -1.1971685747593677e-18},
                                    {0.12470347850095724, -4.6522609636496624e-18},
                                    {0.13157635778871926, 1.1123000879729588e-17},
                                    {0.13840232285911913, 4.447777301357527e-18},
                                    {0.1451820098444979, 8.242418783022475e-18},
                                    {0.15191604202584197, 6.4838631244022194e-18},
                                    {0.15860503017663857, 1.1257003872182592e-17},
                                    {0.16524957289530717, -1.0094935622322628e-17},
                                    {0.17185025692665923, -6.0224538210113705e-18},
                                    {0.1784076574728183, -1.2432553788701131e-17},
                                    {0.184922338494012, 3.0236614153574064e-18},
                                    {0.19139485299962947, -1.2129496905792884e-17},
                                    {0.19782574332991987, 1.2821194372980142e-17},
                                    {0.2042155414286909, 2.7338281018722773e-18},
                                    {0.21056476910734964, -4.249405314729895e-18},
                                    {0.21687393830061436, 4.551026193234283e-18},
                                    {0.22314355131420976, -9.091270597324799e-18},
                                    {0.22937410106484582, 9.927671823978025e-18},
                                    {0.2355660713127669, -2.3943371495187355e-18},
                                    {0.24171993688714516, 8.900990022166643e-18},
                                    {0.24783616390458127, -1.2432209578702523e-17},
                                    {0.25391520998096345, -8.048097394424201e-18},
                                    {0.25995752443692605, 2.069806938978935e-17},
                                    {0.26596354849713794, 5.3393802761314314e-18},
                                    {0.27193371548364176, 7.83319637697442e-19},
                                    {0.2778684510034563, -9.16018294909263e-19},
                                    {0.2837681731306446, -2.032665581126656e-17},
                                    {0.28963329258304266, 2.0535953219858174e-17},
                                    {0.2954642128938359, -2.16461086040599e-17},
                                    {0.3012613305781618, -9.048511144048564e-18},
                                    {0.3070250352949119, -1.2319916200101964e-17},
                                    {0.3127557100038969, -1.451808353098951e-17},
                                    {0.3184537311185346, 2.7114779367326236e-17},
                                    {0.324119468654212, -7.958214381893813e-18},
                                    {0.329753286372468, 2.122020616196946e-18},
                                    {0.3353555419211378, 1.834564437059473e-17},
                                    {0.3409265869705932, 1.7467136443544747e-17},
                                    {0.34646676734620857, 1.028583585496265e-17},
                                    {0.3519764231571782, -1.2953893030191963e-17},
                                    {0.3574558889218038, -2.5136910072413547e-17},
                                    {0.3629054936893685, -2.1492361455310972e-17},
                                    {0.3683255611587076, 2.690672380132659e-17},
                                    {0.37371640979358406, 2.1836211281198184e-17},
                                    {0.37907835293496944, 1.587939415338447e-17},
                                    {0.38441169891033206, -1.612149700764673e-17},
                                    {0.3897167511400252, 2.734172667856699e-17},
                                    {0.394993808240869, -1.5113724418336168e-17},
                                    {0.4002431641270127, -1.1349239205188711e-17},
                                    {0.4054651081081644, -2.8811380259626426e-18},
                                    {0.4106599249852684, 9.53814259997222e-18},
                                    {0.415827895143711, -2.48753990369597e-17},
                                    {0.42096929464412963, 3.729923775655343e-18},
                                    {0.4260843953109001, -2.499176776547466e-17},
                                    {0.4311734648183713, 1.9420511053537492e-17},
                                    {0.43623676677491807, -1.8379648230620457e-18},
                                    {0.4412745608048752, 2.5088908423700173e-17},
                                    {0.44628710262841953, -1.8182541194649598e-17},
                                    {0.45127464413945856, 2.6777397456140527e-17},
                                    {0.4562374334815876, 2.122222784062318e-17},
                                    {0.46117571512217015, 1.741614762798376e-17},
                                    {0.46608972992459924, -1.4116523239904406e-17},
                                    {0.470979715218791, 6.232095439601591e-18},
                                    {0.4758459048699639, -6.181952722542219e-18},
                                    {0.4806885293457519, 5.0660455855585734e-18},
                                    {0.4855078157817008, -1.6618350693852048e-17},
                                    {0.4903039880451938, 2.1092325546314864e-17},
                                    {0.4950772667978515, -8.307950959627356e-18},
                                    {0.4998278695564493, 1.8560027823355852e-17},
                                    {0.5045560107523953, -2.4888518873597905e-17},
                                    {0.5092619017898079, 4.4229949554747315e-17},
                                    {0.5139457511022343, 3.397548559332142e-17},
                                    {0.5186077642080457, -3.07373792013847e-17},
                                    {0.5232481437645479, -3.1833882216350925e-17},
                                    {0.5278670896208424, -3.938876121973919e-18},
                                    {0.5324647988694718, -9.149239241180804e-19},
                                    {0.5370414658968836, 3.599743846939586e-17},
                                    {0.5415972824327444, -3.748764246125639e-17},
                                    {0.5461324375981357, -2.785373590779381e-17},
                                    {0.5506471179526623, -2.239429485856908e-17},
                                    {0.5551415075405016, -2.9237930089834585e-17},
                                    {0.5596157879354227, 2.685492580212308e-17},
                                    {0.564070138284803, -4.713528538503788e-17},
                                    {0.5685047353526688, -5.4267346029482773e-17},
                                    {0.5729197535617855, 2.6028017871307396e-17},
                                    {0.5773153650348236, -8.903591846974013e-18},
                                    {0.5816917396346225, -2.4128853204003212e-17},
                                    {0.5860490450035782, -3.058363205263577e-17},
                                    {0.5903874466021763, 2.789809900502368e-17},
                                    {0.5947071077466928, 1.3751689964323675e-17},
                                    {0.5990081896460834, 2.169308759646737e-17},
                                    {0.6032908514380843, 9.9400563470175e-18},
                                    {0.6075552502245418, -2.5212767604971525e-17},
                                    {0.6118015411059929, -3.7397759448726e-17},
                                    {0.616029877215514, -3.488611895632145e-17},
                                    {0.6202404097518576, -3.989161064307651e-17},
                                    {0.6244332880118935, 3.9598137234402294e-17},
                                    {0.6286086594223741, 4.3538742607970387e-17},
                                    {0.6327666695710378, 5.3103007491432875e-17},
                                    {0.6369074622370692, 5.422955873465247e-17},
                                    {0.6410311794209312, 5.023567605577645e-17},
                                    {0.6451379613735847, 9.346960920120906e-19},
                                    {0.6492279466251099, -3.408303836279946e-17},
                                    {0.6533012720127457, -4.306892322029408e-17},
                                    {0.65735807270836, 3.287034671639441e-17},
                                    {0.661398482245365, -7.603333785634003e-18},
                                    {0.6654226325450905, -3.769421986743112e-17},
                                    {0.6694306539426292, 2.823733943928343e-17},
                                    {0.6734226752121667, 2.1065619172826132e-17},
                                    {0.6773988235918061, -2.0978183882652005e-18},
                                    {0.6813592248079031, -4.9888733319242566e-17},
                                    {0.6853040030989194, 4.893484946270261e-17},
                                    {0.689233281238809, -2.3207793837229205e-17}};
// ln 2 in a 42-bit head (k x head is exact for every exponent k of a double) and its tail.
constexpr double kLn2Head = 0.6931471805598903;
constexpr double kLn2Tail = 5.497923018708371e-14;

// log(x) for finite x > 0, to about 100 bits: x = 2^k m with m in [1, 2), m = c (1 + r) with
// c = 1 + i/128 from the table and r in [0, 1/128) carried in two doubles, and a series in r.
Double2 LogTwoDoubles(double x) {
  int k = 0;
  if (x < 2.2250738585072014e-308) {  // subnormal: scaled into the normal range first
    x *= kTwo54;
    k = -54;
  }
  const uint64_t bits = Bits(x);
  k += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  const double m = FromBits((bits & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const int i = static_cast<int>((bits >> 45) & 0x7F);
  const double c = 1.0 + i / 128.0;
  const double d = m - c;  // exact: both lie in [1, 2) and agree in their leading bits
  // r = d / c in two doubles.
  const double rHi = d / c;
  const Double2 p = TwoProduct(rHi, c);
  const double rLo = ((d - p.hi) - p.lo) / c;
  // log(1 + r) = r - r^2/2 + r^3/3 - ...; the terms from r^3 on are below 2^-20 and need one
  // double.
  const double r = rHi;
  const double tailSeries =
      r * r * r *
      (1.0 / 3 -
       r * (0.25 -
            r * (0.2 - r * (1.0 / 6 - r * (1.0 / 7 - r * (0.125 - r * (1.0 / 9 - r * 0.1)))))));
  const Double2 halfSquare = TwoProduct(0.5 * rHi, rHi);
  Double2 series = TwoSum(rHi, -halfSquare.hi);
  series.lo += rLo - halfSquare.lo - rHi * rLo + tailSeries;
  series = FastTwoSum(series.hi, series.lo);
  // k ln 2 + log c + the series.
  const double dk = k;
  Double2 sum = FastTwoSum(dk * kLn2Head, kLogTable[i].hi);
  sum = Add(sum, TwoProduct(dk, kLn2Tail));
  sum = Add(sum, Double2{kLogTable[i].lo, 0.0});
  return Add(sum, series);
}

// ---- power helpers ------------------------------------------------------------------------

// 1 when y is an odd integer, 2 when an even one, 0 when not an integer (y finite).
int IntegerKind(double y) {
  const double ay = MathAbs(y);
  if (ay >= 9007199254740992.0) return 2;  // 2^53 and up: every double is even
  if (std::floor(ay) != ay) return 0;
  return MathFmod(ay, 2.0) == 1.0 ? 1 : 2;
}

// x^n (or x^-n when inverse) for a whole n with 0 < n < 2^31, by squaring in two doubles; the one
// rounding at the end makes representable results exact. False when a product leaves the range
// where two-double products are exact; the caller then takes the logarithm instead.
bool PowerBySquaring(double x, uint32_t n, bool inverse, double* out) {
  constexpr double kLimit = 1e290;
  Double2 result{1.0, 0.0};
  Double2 base{x, 0.0};
  for (;;) {
    if (n & 1u) {
      result = Multiply(result, base);
      if (!(MathAbs(result.hi) < kLimit && MathAbs(result.hi) > 1.0 / kLimit)) return false;
    }
    n >>= 1;
    if (n == 0) break;
    base = Multiply(base, base);
    if (!(MathAbs(base.hi) < kLimit && MathAbs(base.hi) > 1.0 / kLimit)) return false;
  }
  if (inverse) result = Reciprocal(result);
  *out = result.hi + result.lo;
  return true;
}

// |x|^y through the logarithm in two doubles; beyond the exponential's range 0 or infinity.
RAVLO_SSE_CALL ReturnedDouble PowerByLogarithm(double ax, double y) {
  const Double2 logX = LogTwoDoubles(ax);
  const double zHi = y * logX.hi;
  if (zHi > kExpOverflow + 1) return HUGE_VAL;
  if (zHi < kExpUnderflow - 1) return 0.0;
  const Double2 p = TwoProduct(y, logX.hi);
  const Double2 z = FastTwoSum(p.hi, p.lo + y * logX.lo);
  if (z.hi > kExpOverflow) return HUGE_VAL;
  if (z.hi < kExpUnderflow) return 0.0;
  return ExpWithTail(z.hi, z.lo);
}

}  // namespace

// ---- the functions ------------------------------------------------------------------------

RAVLO_SSE_CALL ReturnedDouble MathSin(double x) {
  const int32_t ix = HighWord(x) & 0x7FFFFFFF;
  if (ix <= 0x3FE921FB) {           // |x| <= pi/4
    if (ix < 0x3E500000) return x;  // |x| < 2^-26: sin x rounds to x
    return KernelSin(x, 0.0, false);
  }
  if (ix >= 0x7FF00000) return x - x;  // infinity or NaN: NaN
  Double2 y;
  switch (ReducePio2(x, &y) & 3) {
    case 0:
      return KernelSin(y.hi, y.lo, true);
    case 1:
      return KernelCos(y.hi, y.lo);
    case 2:
      return -KernelSin(y.hi, y.lo, true);
    default:
      return -KernelCos(y.hi, y.lo);
  }
}

RAVLO_SSE_CALL ReturnedDouble MathCos(double x) {
  const int32_t ix = HighWord(x) & 0x7FFFFFFF;
  if (ix <= 0x3FE921FB) {
    if (ix < 0x3E46A09E) return 1.0;  // |x| < 2^-27 sqrt 2: cos x rounds to 1
    return KernelCos(x, 0.0);
  }
  if (ix >= 0x7FF00000) return x - x;
  Double2 y;
  switch (ReducePio2(x, &y) & 3) {
    case 0:
      return KernelCos(y.hi, y.lo);
    case 1:
      return -KernelSin(y.hi, y.lo, true);
    case 2:
      return -KernelCos(y.hi, y.lo);
    default:
      return KernelSin(y.hi, y.lo, true);
  }
}

RAVLO_SSE_CALL ReturnedDouble MathTan(double x) {
  const int32_t ix = HighWord(x) & 0x7FFFFFFF;
  if (ix <= 0x3FE921FB) return KernelTan(x, 0.0, false);
  if (ix >= 0x7FF00000) return x - x;
  Double2 y;
  const int32_t n = ReducePio2(x, &y);
  return KernelTan(y.hi, y.lo, (n & 1) != 0);
}

RAVLO_SSE_CALL ReturnedDouble MathAtan(double x) {
  const int32_t hx = HighWord(x);
  const int32_t ix = hx & 0x7FFFFFFF;
  if (ix >= 0x44100000) {  // |x| >= 2^66, or not finite
    if (x != x) return x + x;
    return hx > 0 ? kAtanHi[3] + kAtanLo[3] : -kAtanHi[3] - kAtanLo[3];
  }
  if (ix < 0x3E400000) return x;  // |x| < 2^-27: atan x rounds to x
  int point;
  const double t = AtanReduced(x, ix, &point);
  const double z = t * t;
  const double w = z * z;
  const double s1 =
      z * (kAT[0] + w * (kAT[2] + w * (kAT[4] + w * (kAT[6] + w * (kAT[8] + w * kAT[10])))));
  const double s2 = w * (kAT[1] + w * (kAT[3] + w * (kAT[5] + w * (kAT[7] + w * kAT[9]))));
  if (point < 0) return t - t * (s1 + s2);
  const double result = kAtanHi[point] - ((t * (s1 + s2) - kAtanLo[point]) - t);
  return hx < 0 ? -result : result;
}

// The angle of (x, y) from the arc tangent of |y / x|, placed in its quadrant. The quotient's
// rounding error is carried into the result: atan(q + d) = atan(q) + d / (1 + q^2).
RAVLO_SSE_CALL ReturnedDouble MathAtan2(double y, double x) {
  constexpr double kPi = 3.1415926535897931160e+00;
  constexpr double kPiLo = 1.2246467991473531772e-16;
  if (x != x || y != y) return x + y;
  if (x == 1.0) return MathAtan(y);
  const bool yNegative = std::signbit(y);
  const bool xNegative = std::signbit(x);
  const int quadrant = (yNegative ? 1 : 0) | (xNegative ? 2 : 0);
  if (y == 0) {
    if (!xNegative) return y;
    return yNegative ? -kPi : kPi;
  }
  if (x == 0) return yNegative ? -kPio2Hi : kPio2Hi;
  if (std::isinf(x)) {
    if (std::isinf(y)) {
      static constexpr double angles[4] = {kPio4, -kPio4, 3.0 * kPio4, -3.0 * kPio4};
      return angles[quadrant];
    }
    static constexpr double angles[4] = {0.0, -0.0, kPi, -kPi};
    return angles[quadrant];
  }
  if (std::isinf(y)) return yNegative ? -kPio2Hi : kPio2Hi;
  const int32_t ix = HighWord(x) & 0x7FFFFFFF;
  const int32_t iy = HighWord(y) & 0x7FFFFFFF;
  const int32_t k = (iy - ix) >> 20;
  double z;
  bool quotientOnly = false;
  if (k > 60) {  // |y / x| > 2^60
    z = kPio2Hi + 0.5 * kPiLo;
    quotientOnly = true;
  } else if (xNegative && k < -60) {  // |y| / x tiny and negative
    z = 0.0;
  } else {
    const double ax = MathAbs(x), ay = MathAbs(y);
    const double q = ay / ax;
    z = MathAtan(q);
    // The correction where the exact remainder ay - q ax can be formed.
    const int32_t ex = ix >> 20, ey = iy >> 20;
    if (ex > 0x100 && ex < 0x700 && ey > 0x100 && ey < 0x700 && q != 0) {
      const Double2 p = TwoProduct(q, ax);
      const double d = ((ay - p.hi) - p.lo) / ax;
      z += d / (1.0 + q * q);
    }
  }
  if (quotientOnly) return yNegative ? -z : z;
  switch (quadrant) {
    case 0:
      return z;
    case 1:
      return -z;
    case 2:
      return kPi - (z - kPiLo);
    default:
      return (z - kPiLo) - kPi;
  }
}

RAVLO_SSE_CALL ReturnedDouble MathExp(double x) {
  if (x != x) return x + x;
  if (x > kExpOverflow) return HUGE_VAL;
  if (x < kExpUnderflow) return 0.0;
  return ExpWithTail(x, 0.0);
}

RAVLO_SSE_CALL ReturnedDouble MathLog(double x) {
  int32_t hx = HighWord(x);
  const uint32_t lx = LowWord(x);
  int32_t k = 0;
  if (hx < 0x00100000) {  // x < 2^-1022: zero, negative or subnormal
    if (((hx & 0x7FFFFFFF) | static_cast<int32_t>(lx)) == 0) return -HUGE_VAL;
    if (hx < 0) return (x - x) / 0.0;  // NaN
    k -= 54;
    x *= kTwo54;
    hx = HighWord(x);
  }
  if (hx >= 0x7FF00000) return x + x;
  k += (hx >> 20) - 1023;
  hx &= 0x000FFFFF;
  // x or x / 2 brought into [sqrt(2)/2, sqrt(2)).
  int32_t i = (hx + 0x95F64) & 0x100000;
  x = WithHighWord(x, static_cast<uint32_t>(hx | (i ^ 0x3FF00000)));
  k += i >> 20;
  const double f = x - 1.0;
  const double dk = k;
  if ((0x000FFFFF & (2 + hx)) < 3) {  // |f| < 2^-20
    if (f == 0.0) return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
    const double r = f * f * (0.5 - 0.33333333333333333 * f);
    if (k == 0) return f - r;
    return dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
  }
  const double s = f / (2.0 + f);
  const double z = s * s;
  i = hx - 0x6147A;
  const double w = z * z;
  const int32_t j = 0x6B851 - hx;
  const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  i |= j;
  const double r = t2 + t1;
  if (i > 0) {
    const double hfsq = 0.5 * f * f;
    if (k == 0) return f - (hfsq - s * (hfsq + r));
    return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

// The C standard's special cases first, then |x|^y with the sign of an odd power.
RAVLO_SSE_CALL ReturnedDouble MathPow(double x, double y) {
  if (y == 0) return 1.0;
  if (x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;
  const double ax = MathAbs(x);
  if (std::isinf(y)) {
    if (ax == 1.0) return 1.0;
    return (ax > 1.0) == (y > 0) ? HUGE_VAL : 0.0;
  }
  const int kind = IntegerKind(y);
  const bool negativeResult = std::signbit(x) && kind == 1;
  if (x == 0 || std::isinf(x)) {
    // 0^y and inf^y: 0 or infinity, signed for odd powers of a negative base.
    const bool large = (x == 0) == (y < 0);
    const double magnitude = large ? HUGE_VAL : 0.0;
    return negativeResult ? -magnitude : magnitude;
  }
  if (x < 0 && kind == 0) return (x - x) / (x - x);  // NaN
  double result;
  if (MathAbs(y) == 1.0) {
    result = y > 0 ? ax : 1.0 / ax;
  } else if (kind != 0 && MathAbs(y) < 2147483648.0 &&
             PowerBySquaring(ax, static_cast<uint32_t>(MathAbs(y)), y < 0, &result)) {
    // Whole powers by squaring.
  } else if (y == 0.5) {
    result = std::sqrt(ax);
  } else {
    result = PowerByLogarithm(ax, y);
  }
  return negativeResult ? -result : result;
}

// ---- remainder ----------------------------------------------------------------------------

namespace {

// The significand of a finite nonzero |x| as an integer of 53 bits (its top bit set at bit 52),
// and the exponent that goes with it, subnormals normalised.
uint64_t Significand(uint64_t bits, int32_t* exponent) {
  const int32_t e = static_cast<int32_t>((bits >> 52) & 0x7FF);
  uint64_t m = bits & 0xFFFFFFFFFFFFFull;
  if (e != 0) {
    *exponent = e;
    return m | (1ull << 52);
  }
  const int shift = __builtin_clzll(m) - 11;  // moves the top set bit to bit 52
  *exponent = 1 - shift;
  return m << shift;
}

}  // namespace

// Long division of the significands, one bit of quotient a step: the remainder of a division is
// always a double, so there is no rounding and every correct method gives the same bits.
RAVLO_SSE_CALL ReturnedDouble MathFmod(double x, double y) {
  const uint64_t bx = Bits(x), by = Bits(y);
  const uint64_t ax = bx & 0x7FFFFFFFFFFFFFFFull, ay = by & 0x7FFFFFFFFFFFFFFFull;
  if (ay == 0 || ay > 0x7FF0000000000000ull || ax >= 0x7FF0000000000000ull)
    return (x * y) / (x * y);  // y zero or NaN, x infinite or NaN: NaN
  if (ax <= ay) return ax == ay ? 0 * x : x;
  int32_t ex, ey;
  uint64_t mx = Significand(ax, &ex);
  const uint64_t my = Significand(ay, &ey);
  for (; ex > ey; --ex) {
    if (mx >= my) mx -= my;
    mx <<= 1;
  }
  if (mx >= my) mx -= my;
  if (mx == 0) return 0 * x;
  const int shift = __builtin_clzll(mx) - 11;
  mx <<= shift;
  ex -= shift;
  const uint64_t sign = bx & 0x8000000000000000ull;
  if (ex > 0) return FromBits(sign | static_cast<uint64_t>(ex) << 52 | (mx & 0xFFFFFFFFFFFFFull));
  return FromBits(sign | mx >> (1 - ex));  // a subnormal remainder, exact as well
}
