// The move step 32 pixels at a time with AVX2: the same integer arithmetic as the one-pixel loop,
// lane by lane, in two groups of sixteen pixels held in 16-bit lanes, the low 128 bits of each
// register for the group's first eight pixels and the high 128 bits for the other eight. AVX2's
// byte shuffles work inside those halves, so each half of a group takes its neighbour pairs
// (a, b) and (c, d) out of 16-byte windows of the three rows around its sources, loaded into
// that half: on a smooth map the sources of eight neighbouring pixels lie within a few bytes of
// one another. Where they do not, the pairs are fetched as 16-bit words one pixel at a time, from
// offsets y0 x width + x0 formed with one multiply-add: on this work that keeps more reads in
// flight than the gather instructions, which stall on every cache miss once the maps outgrow the
// cache. The decay table is looked up with sixteen byte shuffles and a tree of blends.
#include "layers/move/move_resample_simd.h"
#include "platform/processor.h"

#if RAVLO_MOVE_SIMD

#include <immintrin.h>

#include <cstring>

#define RAVLO_AVX2 __attribute__((target("avx2")))

bool MoveAvx2Available() { return ProcessorHas(ProcessorFeature::Avx2); }

namespace {

// The bytes of set where the top bit of mask's byte is set, of clear elsewhere. Written out as the
// instruction itself: GCC 12 lowers the intrinsic to a byte compare of the mask with 0 first, even
// where the mask is a word compare's or shift's result, and the loop would pay for that compare.
RAVLO_AVX2 inline __m256i Blend(__m256i clear, __m256i set, __m256i mask) {
#if defined(__GNUC__) && !defined(__clang__)
  __m256i result;
  __asm__("vpblendvb %3, %2, %1, %0" : "=x"(result) : "x"(clear), "x"(set), "x"(mask));
  return result;
#else
  return _mm256_blendv_epi8(clear, set, mask);
#endif
}

// A window is 16 bytes of a row, one register half; the two bytes of a pair must both lie in it.
constexpr int32_t kWindowBytes = 16;
constexpr int32_t kWindowLastPair = kWindowBytes - 2;
// The pixels of one register half, whose sources one set of windows serves.
constexpr size_t kHalfPixels = 8;

// The constants of the kernel, made once per call. The loop has more of them than there are
// registers; kept here, most are read by the instructions that use them, rather than made again
// from immediates on every step.
struct Constants {
  __m256i slices[16];  // the decay table, 16 entries a slice, in both halves
  __m256i widthPairs;  // 1 | width << 16, for the offsets of the fetch
  __m256i wFront, wBack;
  __m256i entryOrder;        // shuffle of two entries' words into (fx, x, fy, y) dwords
  __m256i spreadX, spreadY;  // shuffles of a corner's x or y over its half
  __m256i lastPair, one;     // kWindowLastPair, 1
  __m256i twice, pairBias;   // 0x0101 and 0x0100: relX x 0x0101 + 0x0100 indexes (a, b)
  __m256i minusPlus;         // bytes -1, 1: b - a of a pair by a multiply-add
  __m256i pairStarts;        // 0x8000 | 2i, the index of word i's low byte, high byte cleared
  __m256i topBit;            // 0x80 in every byte
};

RAVLO_AVX2 Constants MakeConstants(const MoveFrame& f) {
  Constants c;
  for (int h = 0; h < 16; ++h)
    c.slices[h] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.decay + 16 * h)));
  c.widthPairs = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(f.width) << 16 | 1u));
  c.wFront = _mm256_set1_epi32(f.weight);
  c.wBack = _mm256_set1_epi32(256 - f.weight);
  c.entryOrder = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                  0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  c.spreadX = _mm256_set1_epi32(0x01000100);
  c.spreadY = _mm256_set1_epi32(0x03020302);
  c.lastPair = _mm256_set1_epi16(kWindowLastPair);
  c.one = _mm256_set1_epi16(1);
  c.twice = _mm256_set1_epi16(0x0101);
  c.pairBias = _mm256_set1_epi16(0x0100);
  c.minusPlus = _mm256_set1_epi16(0x01FF);
  c.pairStarts = _mm256_setr_epi16(-32768, -32766, -32764, -32762, -32760, -32758, -32756, -32754,
                                   -32768, -32766, -32764, -32762, -32760, -32758, -32756, -32754);
  c.topBit = _mm256_set1_epi8(static_cast<char>(0x80));
  return c;
}

// ((back >> 4) x (256 - w) + (front >> 4) x w) >> 4, unsigned 32-bit, for x and y alike.
RAVLO_AVX2 inline __m256i Crossfade(__m256i back, __m256i front, const Constants& c) {
  const __m256i b = _mm256_mullo_epi32(_mm256_srli_epi32(back, 4), c.wBack);
  const __m256i f = _mm256_mullo_epi32(_mm256_srli_epi32(front, 4), c.wFront);
  return _mm256_srli_epi32(_mm256_add_epi32(b, f), 4);
}

// The entries of pixels k, k + 1 in the low half and k + 8, k + 9 in the high half.
RAVLO_AVX2 inline __m256i LoadPairOfPairs(const MoveMapEntry* map, size_t k) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + k));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + k + kHalfPixels));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The source positions of pixels k, k + 1 and k + 8, k + 9: the front map's entries, or the
// crossfade of both maps.
template <bool kCrossfade>
RAVLO_AVX2 inline __m256i LoadPositions(const MoveFrame& f, size_t k, const Constants& c) {
  const __m256i front = LoadPairOfPairs(f.front, k);
  if (!kCrossfade) return front;
  return Crossfade(LoadPairOfPairs(f.back, k), front, c);
}

// Sixteen pixels' positions split into four registers of 16-bit lanes, in pixel order in each
// half: the group's pixels 0..7 in the low half, 8..15 in the high half.
struct Positions {
  __m256i fx, fy;  // fractions
  __m256i x, y;    // whole pixels
};

// A shuffle puts the words of the two entries of each half side by side as dwords (fx, x, fy, y
// of both pixels); two levels of unpacks then transpose four such registers.
template <bool kCrossfade>
RAVLO_AVX2 inline Positions Split(const MoveFrame& f, size_t k, const Constants& c) {
  const __m256i order = c.entryOrder;
  const __m256i p01 = _mm256_shuffle_epi8(LoadPositions<kCrossfade>(f, k, c), order);
  const __m256i p23 = _mm256_shuffle_epi8(LoadPositions<kCrossfade>(f, k + 2, c), order);
  const __m256i p45 = _mm256_shuffle_epi8(LoadPositions<kCrossfade>(f, k + 4, c), order);
  const __m256i p67 = _mm256_shuffle_epi8(LoadPositions<kCrossfade>(f, k + 6, c), order);
  const __m256i xs03 = _mm256_unpacklo_epi32(p01, p23);  // fx, x of pixels 0..3
  const __m256i ys03 = _mm256_unpackhi_epi32(p01, p23);  // fy, y of pixels 0..3
  const __m256i xs47 = _mm256_unpacklo_epi32(p45, p67);
  const __m256i ys47 = _mm256_unpackhi_epi32(p45, p67);
  return Positions{_mm256_unpacklo_epi64(xs03, xs47), _mm256_unpacklo_epi64(ys03, ys47),
                   _mm256_unpackhi_epi64(xs03, xs47), _mm256_unpackhi_epi64(ys03, ys47)};
}

// The neighbour pairs of sixteen pixels: a | b << 8 and c | d << 8 in 16-bit lanes, in the lane
// order of Positions.
struct Pairs {
  __m256i top, bottom;
};

// What the arithmetic of sixteen pixels needs: their fractions and neighbour pairs.
struct Fetched {
  __m256i fx, fy;
  Pairs pairs;
};

// Rows y .. y + 2 of a window, from row: the low half's window in the low half of each register,
// the high half's in the high half; the pairs of both picked out by one shuffle a row.
RAVLO_AVX2 inline __m256i WindowRow(const uint8_t* low, const uint8_t* high, __m256i index) {
  const __m256i row = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
  return _mm256_shuffle_epi8(row, index);
}

// The pairs picked out of the windows of rows y .. y + 2 of each half, when every source lies
// in them: the pair (x, x + 1) inside the 16 bytes, on row y or y + 1. False otherwise.
RAVLO_AVX2 inline bool WindowPairs(const MoveFrame& f, const Positions& p, MoveWindow low,
                                   MoveWindow high, const Constants& c, Pairs* pairs) {
  // The windows' corners as (x, y) word pairs, each spread over its own half.
  const __m256i corners = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int32_t>(
          (static_cast<uint32_t>(low.x) & 0xFFFF) | static_cast<uint32_t>(low.y) << 16))),
      _mm_cvtsi32_si128(static_cast<int32_t>((static_cast<uint32_t>(high.x) & 0xFFFF) |
                                             static_cast<uint32_t>(high.y) << 16)),
      1);
  const __m256i relX = _mm256_sub_epi16(p.x, _mm256_shuffle_epi8(corners, c.spreadX));
  const __m256i relY = _mm256_sub_epi16(p.y, _mm256_shuffle_epi8(corners, c.spreadY));
  const __m256i outside =
      _mm256_or_si256(_mm256_subs_epu16(relX, c.lastPair), _mm256_subs_epu16(relY, c.one));
  if (!_mm256_testz_si256(outside, outside)) return false;
  const __m256i index = _mm256_add_epi16(_mm256_mullo_epi16(relX, c.twice), c.pairBias);
  const ptrdiff_t width = f.width;
  const uint8_t* rowLow = f.source + static_cast<ptrdiff_t>(low.y) * width + low.x;
  const uint8_t* rowHigh = f.source + static_cast<ptrdiff_t>(high.y) * width + high.x;
  const __m256i r0 = WindowRow(rowLow, rowHigh, index);
  const __m256i r1 = WindowRow(rowLow + width, rowHigh + width, index);
  const __m256i r2 = WindowRow(rowLow + 2 * width, rowHigh + 2 * width, index);
  const __m256i lower = _mm256_cmpeq_epi16(relY, c.one);
  pairs->top = Blend(r0, r1, lower);
  pairs->bottom = Blend(r1, r2, lower);
  return true;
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

// The pairs fetched one pixel at a time, from the offsets y0 x width + x0.
RAVLO_AVX2 inline void FetchedPairs(const MoveFrame& f, const Positions& p, const Constants& c,
                                    Pairs* pairs) {
  alignas(32) int32_t offsets[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
                     _mm256_madd_epi16(_mm256_unpacklo_epi16(p.x, p.y), c.widthPairs));
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + 8),
                     _mm256_madd_epi16(_mm256_unpackhi_epi16(p.x, p.y), c.widthPairs));
  // The offsets stand in the order 0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15.
  static constexpr int kLow[8] = {0, 1, 2, 3, 8, 9, 10, 11};
  static constexpr int kHigh[8] = {4, 5, 6, 7, 12, 13, 14, 15};
  const uint8_t* below = f.source + f.width;
  pairs->top =
      _mm256_setr_m128i(FetchEight(f.source, offsets, kLow), FetchEight(f.source, offsets, kHigh));
  pairs->bottom =
      _mm256_setr_m128i(FetchEight(below, offsets, kLow), FetchEight(below, offsets, kHigh));
}

// p + (((q - p) x fraction) >> 16) in 16-bit lanes, for p and q of 0..255. The signed high half
// of the product is that of (q - p) x (fraction - 65536) where the fraction's top bit (topBit) is
// set, short by q - p exactly there: q takes p's place.
RAVLO_AVX2 inline __m256i Lerp(__m256i p, __m256i q, __m256i fraction, __m256i topBit) {
  const __m256i high = _mm256_mulhi_epi16(_mm256_sub_epi16(q, p), fraction);
  return _mm256_add_epi16(Blend(p, q, topBit), high);
}

// p + (((q - p) x fx) >> 16) of the two bytes p | q << 8 of each pair: the difference by one
// multiply-add of the bytes with -1 and 1, and the byte that takes p's place where fx's top bit
// is set picked by a shuffle (pick: the index of p or q in the low byte, a set top bit in the
// high one).
RAVLO_AVX2 inline __m256i LerpPair(__m256i pair, __m256i fx, __m256i pick, const Constants& c) {
  const __m256i difference = _mm256_maddubs_epi16(pair, c.minusPlus);
  return _mm256_add_epi16(_mm256_shuffle_epi8(pair, pick), _mm256_mulhi_epi16(difference, fx));
}

// The interpolated values v of sixteen pixels, 0..255 in 16-bit lanes.
RAVLO_AVX2 inline __m256i Resample(const Fetched& p, const Constants& c) {
  const __m256i pick = _mm256_or_si256(_mm256_srli_epi16(p.fx, 15), c.pairStarts);
  const __m256i upper = LerpPair(p.pairs.top, p.fx, pick, c);
  const __m256i lower = LerpPair(p.pairs.bottom, p.fx, pick, c);
  return Lerp(upper, lower, p.fy, _mm256_srai_epi16(p.fy, 15));
}

template <bool kCrossfade>
RAVLO_AVX2 __attribute__((always_inline)) inline Fetched FetchSixteen(const MoveFrame& f,
                                                                      bool windows, size_t k,
                                                                      const Constants& c,
                                                                      size_t* windowed) {
  const Positions p = Split<kCrossfade>(f, k, c);
  Fetched fetched{p.fx, p.fy, {}};
  if (windows &&
      WindowPairs(f, p, PlaceMoveWindow(f, kCrossfade, k, kHalfPixels, kWindowBytes),
                  PlaceMoveWindow(f, kCrossfade, k + kHalfPixels, kHalfPixels, kWindowBytes), c,
                  &fetched.pairs))
    ++*windowed;
  else
    FetchedPairs(f, p, c, &fetched.pairs);
  return fetched;
}

// The decay table looked up for 32 bytes at once. A shuffle looks at the low nibble and the top
// bit of each index (a set top bit gives 0), so slice h answers for values below 128 and slice
// h + 8 for the others, with the top bit flipped; bits 4, 5 and 6 then pick one of the eight
// such answers through three levels of blends, each bit moved to the top of its byte in turn.
RAVLO_AVX2 inline __m256i DecayRow(__m256i v, __m256i flipped, const Constants& c, int h) {
  return _mm256_or_si256(_mm256_shuffle_epi8(c.slices[h], v),
                         _mm256_shuffle_epi8(c.slices[h + 8], flipped));
}

// The choice by one bit of v that stands at the top of each byte of bit.
RAVLO_AVX2 inline __m256i Pick(__m256i clear, __m256i set, __m256i bit) {
  return Blend(clear, set, bit);
}

RAVLO_AVX2 inline __m256i Decay(__m256i v, const Constants& c) {
  const __m256i flipped = _mm256_xor_si256(v, c.topBit);
  const __m256i bit6 = _mm256_add_epi8(v, v);
  const __m256i bit5 = _mm256_add_epi8(bit6, bit6);
  const __m256i bit4 = _mm256_add_epi8(bit5, bit5);
  const __m256i rows01 = Pick(DecayRow(v, flipped, c, 0), DecayRow(v, flipped, c, 1), bit4);
  const __m256i rows23 = Pick(DecayRow(v, flipped, c, 2), DecayRow(v, flipped, c, 3), bit4);
  const __m256i rows45 = Pick(DecayRow(v, flipped, c, 4), DecayRow(v, flipped, c, 5), bit4);
  const __m256i rows67 = Pick(DecayRow(v, flipped, c, 6), DecayRow(v, flipped, c, 7), bit4);
  return Pick(Pick(rows01, rows23, bit5), Pick(rows45, rows67, bit5), bit6);
}

// The 32 resampled values of two groups as bytes in pixel order, looked up in the decay table.
// The 32 resampled values of two groups as bytes in pixel order (the byte pack leaves the halves'
// eight bytes as pixels 0..7, 16..23, 8..15, 24..31).
RAVLO_AVX2 __attribute__((always_inline)) inline __m256i Values(const Fetched& group0,
                                                                const Fetched& group1,
                                                                const Constants& c) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(Resample(group0, c), Resample(group1, c)),
                                  0xD8);
}

// The frame is copied into the loop's own record: the stores into the target could otherwise
// change it as far as the compiler knows, and every step would read its fields again.
template <bool kCrossfade>
RAVLO_AVX2 size_t MoveSteps(const MoveFrame& frame, size_t first, size_t count,
                            size_t* windowedGroups) {
  const MoveFrame f = frame;
  const Constants c = MakeConstants(f);
  // The windows need a picture at least as wide as one of them and two rows high.
  const bool windows = f.width >= kWindowBytes && f.height >= 2;
  const size_t done = count & ~static_cast<size_t>(31);
  if (done == 0) return 0;
  size_t windowed = 0;
  // The decay lookup ends each step's long chain of dependent work; looked up one step later, it
  // leaves the core room to start the next step's reads while it runs.
  __m256i values = _mm256_setzero_si256();
  for (size_t k = first;; k += 32) {
    const Fetched group0 = FetchSixteen<kCrossfade>(f, windows, k, c, &windowed);
    const Fetched group1 = FetchSixteen<kCrossfade>(f, windows, k + 16, c, &windowed);
    const __m256i next = Values(group0, group1, c);
    if (k != first)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.target + k - 32), Decay(values, c));
    values = next;
    if (k + 32 == first + done) break;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.target + first + done - 32), Decay(values, c));
  *windowedGroups = windowed;
  return done;
}

}  // namespace

RAVLO_AVX2 size_t MovePixelsAvx2(const MoveFrame& f, bool crossfade, size_t first, size_t count) {
  size_t windowed = 0;
  return crossfade ? MoveSteps<true>(f, first, count, &windowed)
                   : MoveSteps<false>(f, first, count, &windowed);
}

RAVLO_AVX2 size_t MoveWindowedGroupsAvx2(const MoveFrame& f, bool crossfade, size_t first,
                                         size_t count) {
  size_t windowed = 0;
  crossfade ? MoveSteps<true>(f, first, count, &windowed)
            : MoveSteps<false>(f, first, count, &windowed);
  return windowed;
}

#else

bool MoveAvx2Available() { return false; }
size_t MovePixelsAvx2(const MoveFrame&, bool, size_t, size_t) { return 0; }
size_t MoveWindowedGroupsAvx2(const MoveFrame&, bool, size_t, size_t) { return 0; }

#endif
