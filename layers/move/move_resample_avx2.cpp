// The move step 32 pixels at a time with AVX2: the same integer arithmetic as the one-pixel loop,
// lane by lane. Positions are split into their integer and fraction halves and packed into 16-bit
// lanes, where the interpolation runs sixteen pixels to a register. Where the sources of sixteen
// pixels lie within 31 bytes across and on two rows (most of a smooth map), their neighbour pairs
// (a, b) and (c, d) are picked out of 32-byte windows of the three rows around them with byte
// shuffles; elsewhere they are fetched as 16-bit words one pixel at a time, from offsets
// y0 x width + x0 formed with one multiply-add: on this work that keeps more reads in flight than
// the gather instructions, which stall on every cache miss once the maps outgrow the cache. The
// decay table is looked up with byte shuffles.
#include "layers/move/move_resample_simd.h"

#if RAVLO_MOVE_SIMD

#include <immintrin.h>

#include <cstring>

#define RAVLO_AVX2 __attribute__((target("avx2")))

// __builtin_cpu_init first: in a DLL the library's own initialiser may not have run yet. The
// check includes the system's support for the AVX state.
bool MoveAvx2Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

namespace {

// ((back >> 4) x (256 - w) + (front >> 4) x w) >> 4, unsigned 32-bit, for x and y alike.
RAVLO_AVX2 inline __m256i Crossfade(__m256i back, __m256i front, __m256i wBack, __m256i wFront) {
  const __m256i b = _mm256_mullo_epi32(_mm256_srli_epi32(back, 4), wBack);
  const __m256i f = _mm256_mullo_epi32(_mm256_srli_epi32(front, 4), wFront);
  return _mm256_srli_epi32(_mm256_add_epi32(b, f), 4);
}

// (d x fraction) >> 16 for a signed d of at most 9 bits and an unsigned 16-bit fraction: the signed
// high half of the product is that of d x (fraction - 65536) where the fraction's top bit is set,
// d too small by d exactly there.
RAVLO_AVX2 inline __m256i ScaledDifference(__m256i d, __m256i fraction) {
  const __m256i high = _mm256_mulhi_epi16(d, fraction);
  return _mm256_add_epi16(high, _mm256_and_si256(d, _mm256_srai_epi16(fraction, 15)));
}

// p + (((q - p) x fraction) >> 16), sixteen lanes of 16 bits.
RAVLO_AVX2 inline __m256i Lerp(__m256i p, __m256i q, __m256i fraction) {
  return _mm256_add_epi16(p, ScaledDifference(_mm256_sub_epi16(q, p), fraction));
}

// Eight entries from the front map (or the crossfade of both maps) at pixel k, in two registers of
// four (x, y) pairs.
struct EightEntries {
  __m256i low;
  __m256i high;
};

RAVLO_AVX2 inline EightEntries LoadEntries(const MoveFrame& f, bool crossfade, size_t k) {
  EightEntries e{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.front + k)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.front + k + 4))};
  if (crossfade) {
    const __m256i wFront = _mm256_set1_epi32(f.weight);
    const __m256i wBack = _mm256_set1_epi32(256 - f.weight);
    e.low = Crossfade(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.back + k)), e.low,
                      wBack, wFront);
    e.high = Crossfade(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.back + k + 4)), e.high,
                       wBack, wFront);
  }
  return e;
}

// Sixteen pixels' neighbour words and fractions, each in sixteen 16-bit lanes in the lane order
// that the 128-bit packs leave: pixels 0, 1, 4, 5, 8, 9, 12, 13 in the low half and 2, 3, 6, 7,
// 10, 11, 14, 15 in the high half.
struct SixteenPixels {
  __m256i top;     // a | b << 8
  __m256i bottom;  // c | d << 8
  __m256i fx;
  __m256i fy;
};

// Eight entries split into their fractions and whole pixels, each as (x, y) pairs of 16 bits in
// the pair order 0, 1, 4, 5, 2, 3, 6, 7 that the 128-bit pack leaves.
RAVLO_AVX2 inline __m256i SplitEntries(const EightEntries& e, __m256i* fractions) {
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  *fractions = _mm256_packus_epi32(_mm256_and_si256(e.low, low16), _mm256_and_si256(e.high, low16));
  return _mm256_packus_epi32(_mm256_srli_epi32(e.low, 16), _mm256_srli_epi32(e.high, 16));
}

// Sixteen x (or, with shift 16, y) of two groups of pairs, in the lane order of SixteenPixels.
RAVLO_AVX2 inline __m256i Unpair(__m256i pairs0, __m256i pairs1, int shift) {
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  return _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(pairs0, shift), low16),
                             _mm256_and_si256(_mm256_srli_epi32(pairs1, shift), low16));
}

// The 16-bit word at p: a | b << 8.
inline int Pair(const uint8_t* p) {
  uint16_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Eight neighbour words, of the pixels whose offsets stand at the given places of the array.
inline __m128i FetchEight(const uint8_t* row, const int32_t* offsets, const int (&places)[8]) {
  __m128i words = _mm_cvtsi32_si128(Pair(row + offsets[places[0]]));
  words = _mm_insert_epi16(words, Pair(row + offsets[places[1]]), 1);
  words = _mm_insert_epi16(words, Pair(row + offsets[places[2]]), 2);
  words = _mm_insert_epi16(words, Pair(row + offsets[places[3]]), 3);
  words = _mm_insert_epi16(words, Pair(row + offsets[places[4]]), 4);
  words = _mm_insert_epi16(words, Pair(row + offsets[places[5]]), 5);
  words = _mm_insert_epi16(words, Pair(row + offsets[places[6]]), 6);
  return _mm_insert_epi16(words, Pair(row + offsets[places[7]]), 7);
}

// A window is 32 bytes of a row; the two bytes of a pair must both lie in it.
constexpr int32_t kWindowBytes = 32;
constexpr int32_t kWindowLastPair = kWindowBytes - 2;

// The 16-bit pairs at the byte indexes of a 32-byte window of a row: the shuffles see 16 bytes
// each, the low half for indexes 0..15 (biased past 127, where the shuffle gives 0, otherwise)
// and the high half for 16..31 (below 0 otherwise).
RAVLO_AVX2 inline __m256i WindowRow(const uint8_t* row, __m256i indexLow, __m256i indexHigh) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
  return _mm256_or_si256(_mm256_shuffle_epi8(low, indexLow), _mm256_shuffle_epi8(high, indexHigh));
}

// The pairs of sixteen pixels out of the windows of rows y .. y + 2, when every source lies in
// them: the pair (x, x + 1) inside the 32 bytes, on row y or y + 1. False otherwise.
RAVLO_AVX2 inline bool WindowPairs(const MoveFrame& f, MoveWindow w, __m256i x, __m256i y,
                                   SixteenPixels* p) {
  const __m256i relX = _mm256_sub_epi16(x, _mm256_set1_epi16(static_cast<int16_t>(w.x)));
  const __m256i relY = _mm256_sub_epi16(y, _mm256_set1_epi16(static_cast<int16_t>(w.y)));
  const __m256i outside =
      _mm256_or_si256(_mm256_subs_epu16(relX, _mm256_set1_epi16(kWindowLastPair)),
                      _mm256_subs_epu16(relY, _mm256_set1_epi16(1)));
  if (!_mm256_testz_si256(outside, outside)) return false;
  const __m256i index = _mm256_add_epi16(_mm256_mullo_epi16(relX, _mm256_set1_epi16(0x0101)),
                                         _mm256_set1_epi16(0x0100));
  const __m256i indexLow = _mm256_adds_epu8(index, _mm256_set1_epi8(0x70));
  const __m256i indexHigh = _mm256_sub_epi8(index, _mm256_set1_epi8(16));
  const ptrdiff_t width = f.width;
  const uint8_t* row = f.source + static_cast<ptrdiff_t>(w.y) * width + w.x;
  const __m256i r0 = WindowRow(row, indexLow, indexHigh);
  const __m256i r1 = WindowRow(row + width, indexLow, indexHigh);
  const __m256i r2 = WindowRow(row + 2 * width, indexLow, indexHigh);
  const __m256i lower = _mm256_cmpeq_epi16(relY, _mm256_set1_epi16(1));
  p->top = _mm256_blendv_epi8(r0, r1, lower);
  p->bottom = _mm256_blendv_epi8(r1, r2, lower);
  return true;
}

// The pairs fetched one pixel at a time, from the offsets y0 x width + x0.
RAVLO_AVX2 inline void FetchedPairs(const MoveFrame& f, __m256i whole0, __m256i whole1,
                                    __m256i widthPairs, SixteenPixels* p) {
  alignas(32) int32_t offsets[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), _mm256_madd_epi16(whole0, widthPairs));
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + 8),
                     _mm256_madd_epi16(whole1, widthPairs));
  // The offsets stand in the order 0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15.
  static constexpr int kLow[8] = {0, 1, 2, 3, 8, 9, 10, 11};
  static constexpr int kHigh[8] = {4, 5, 6, 7, 12, 13, 14, 15};
  const uint8_t* below = f.source + f.width;
  p->top =
      _mm256_setr_m128i(FetchEight(f.source, offsets, kLow), FetchEight(f.source, offsets, kHigh));
  p->bottom =
      _mm256_setr_m128i(FetchEight(below, offsets, kLow), FetchEight(below, offsets, kHigh));
}

// Sixteen pixels from k on; windows only on pictures at least as wide as one and two rows high.
RAVLO_AVX2 inline SixteenPixels GatherSixteen(const MoveFrame& f, bool crossfade, bool windows,
                                              size_t k, __m256i widthPairs) {
  __m256i fr0, fr1;
  const __m256i whole0 = SplitEntries(LoadEntries(f, crossfade, k), &fr0);
  const __m256i whole1 = SplitEntries(LoadEntries(f, crossfade, k + 8), &fr1);
  SixteenPixels p;
  p.fx = Unpair(fr0, fr1, 0);
  p.fy = Unpair(fr0, fr1, 16);
  if (!windows || !WindowPairs(f, PlaceMoveWindow(f, crossfade, k, 16, kWindowBytes),
                               Unpair(whole0, whole1, 0), Unpair(whole0, whole1, 16), &p))
    FetchedPairs(f, whole0, whole1, widthPairs, &p);
  return p;
}

// The interpolated values v of sixteen pixels, 0..255 in 16-bit lanes.
RAVLO_AVX2 inline __m256i ResampleSixteen(const SixteenPixels& p) {
  const __m256i low8 = _mm256_set1_epi16(0xFF);
  const __m256i a = _mm256_and_si256(p.top, low8);
  const __m256i b = _mm256_srli_epi16(p.top, 8);
  const __m256i c = _mm256_and_si256(p.bottom, low8);
  const __m256i d = _mm256_srli_epi16(p.bottom, 8);
  return Lerp(Lerp(a, b, p.fx), Lerp(c, d, p.fx), p.fy);
}

// Two groups of sixteen values as thirty-two bytes in pixel order. After the byte pack the 64-bit
// quarters hold the pixel pairs (0, 1), (4, 5), ... of the low halves and (2, 3), (6, 7), ... of
// the high halves; a quarter permutation and a word shuffle interleave them again.
RAVLO_AVX2 inline __m256i PackBytes(__m256i v0, __m256i v1) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8);
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                         0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  return _mm256_shuffle_epi8(packed, order);
}

// The decay table looked up for 32 bytes at once, sixteen entries at a time: a byte whose high
// nibble is not the slice's has its top bit set after the biased subtraction, and the shuffle
// gives 0 for it.
RAVLO_AVX2 inline __m256i Decay(__m256i v, const __m256i slices[16]) {
  const __m256i sixteen = _mm256_set1_epi8(16);
  const __m256i bias = _mm256_set1_epi8(0x70);
  __m256i result = _mm256_setzero_si256();
  for (int h = 0; h < 16; ++h) {
    result = _mm256_or_si256(result, _mm256_shuffle_epi8(slices[h], _mm256_adds_epu8(v, bias)));
    v = _mm256_sub_epi8(v, sixteen);
  }
  return result;
}

}  // namespace

RAVLO_AVX2 size_t MovePixelsAvx2(const MoveFrame& f, bool crossfade, size_t first, size_t count) {
  __m256i slices[16];
  for (int h = 0; h < 16; ++h)
    slices[h] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.decay + 16 * h)));
  const __m256i widthPairs =
      _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(f.width) << 16 | 1u));
  const bool windows = f.width >= kWindowBytes && f.height >= 2;
  const size_t done = count & ~static_cast<size_t>(31);
  for (size_t k = first; k < first + done; k += 32) {
    const __m256i v0 = ResampleSixteen(GatherSixteen(f, crossfade, windows, k, widthPairs));
    const __m256i v1 = ResampleSixteen(GatherSixteen(f, crossfade, windows, k + 16, widthPairs));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.target + k), Decay(PackBytes(v0, v1), slices));
  }
  return done;
}

#else

bool MoveAvx2Available() { return false; }
size_t MovePixelsAvx2(const MoveFrame&, bool, size_t, size_t) { return 0; }

#endif
