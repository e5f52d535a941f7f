// The move step 64 pixels at a time with AVX-512 (byte permutes included), in two halves of 32.
// A move map is smooth almost everywhere: the sources of 32 neighbouring pixels lie within a few
// dozen bytes of one another and on two to four rows. For such a half the kernel loads 64-byte
// windows of the rows around the sources into registers and picks every pixel's neighbour pairs
// (a, b) and (c, d) out of them with two-register byte permutes (rows y and y + 1 for the upper
// pair, y + 1 and y + 2 for the lower; with sources on three or four rows, two permutes more and
// a blend).
// A half whose sources spread further (a seam of a mirrored map, a strong zoom or turn) gathers
// its pairs from memory instead. On the shipped library's maps most halves take the windows. The
// arithmetic is the one-pixel loop's, lane by lane: 16-bit lanes, the products done exactly with
// mulhi and a correction where the fraction's top bit is set, the decay table held in four
// registers.
#include "layers/move/move_resample_simd.h"
#include "platform/processor.h"

#if RAVLO_MOVE_SIMD

// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined register
// ("__m512i __Y = __Y"), which its own uninitialised-use warnings then report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define RAVLO_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))

bool MoveAvx512Available() {
  return ProcessorHas(ProcessorFeature::Avx512F) && ProcessorHas(ProcessorFeature::Avx512Vbmi) &&
         ProcessorHas(ProcessorFeature::Avx512Vl) && ProcessorHas(ProcessorFeature::Avx512Bw);
}

namespace {

// A window is 64 bytes of a row; the two bytes of a pair must both lie in it.
constexpr int32_t kWindowBytes = 64;
constexpr int32_t kWindowLastPair = kWindowBytes - 2;

// Maps larger than this come from memory rather than the last-level cache, and the hardware's own
// prefetching stays too close behind the kernel; it asks for the entries this far ahead itself
// (about 4 KB, some thirty steps of 64 pixels), and for the picture rows under the source of the
// pixel half as far ahead, whose entry is in the cache by then. A picture that large comes from
// memory too, and the rows a smooth map reads first are those below the ones it has been reading.
// On smaller maps the requests would be wasted work.
constexpr size_t kPrefetchMapBytes = 16 << 20;
constexpr size_t kPrefetchAhead = 512;
constexpr size_t kPrefetchSourceAhead = kPrefetchAhead / 2;

// The constants of the kernel, made once per call.
struct Constants {
  __m512i lowWords;   // word permute: the low halves of the x and y of 16 entries
  __m512i highWords;  // the same for the high halves
  __m512i byteOrder;  // qword permute that undoes the in-lane interleave of the byte pack
  __m512i decay[4];
  __m512i widthPairs;  // 1 | width << 16, for the offsets of the gather
  __m512i wFront, wBack;
  int32_t width;
  int32_t height;
};

RAVLO_AVX512 Constants MakeConstants(const MoveFrame& f) {
  alignas(64) int16_t low[32];
  for (int i = 0; i < 16; ++i) {
    low[i] = static_cast<int16_t>(4 * i);
    low[16 + i] = static_cast<int16_t>(4 * i + 2);
  }
  Constants c;
  c.lowWords = _mm512_load_si512(low);
  c.highWords = _mm512_add_epi16(c.lowWords, _mm512_set1_epi16(1));
  c.byteOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  for (int t = 0; t < 4; ++t) c.decay[t] = _mm512_loadu_si512(f.decay + 64 * t);
  c.widthPairs = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(f.width) << 16 | 1u));
  c.wFront = _mm512_set1_epi32(f.weight);
  c.wBack = _mm512_set1_epi32(256 - f.weight);
  c.width = f.width;
  c.height = f.height;
  return c;
}

// ((back >> 4) x (256 - w) + (front >> 4) x w) >> 4, unsigned 32-bit, for x and y alike.
RAVLO_AVX512 inline __m512i Crossfade(__m512i back, __m512i front, const Constants& c) {
  const __m512i b = _mm512_mullo_epi32(_mm512_srli_epi32(back, 4), c.wBack);
  const __m512i f = _mm512_mullo_epi32(_mm512_srli_epi32(front, 4), c.wFront);
  return _mm512_srli_epi32(_mm512_add_epi32(b, f), 4);
}

// Eight source positions (x, y) from pixel k on.
template <bool kCrossfade>
RAVLO_AVX512 inline __m512i LoadEight(const MoveFrame& f, size_t k, const Constants& c) {
  const __m512i front = _mm512_loadu_si512(f.front + k);
  if (!kCrossfade) return front;
  return Crossfade(_mm512_loadu_si512(f.back + k), front, c);
}

// Thirty-two pixels' positions split into four registers of 16-bit lanes in pixel order.
struct Positions {
  __m512i fx, fy;  // fractions
  __m512i x, y;    // whole pixels
};

template <bool kCrossfade>
RAVLO_AVX512 inline Positions Split(const MoveFrame& f, size_t k, const Constants& c) {
  const __m512i e0 = LoadEight<kCrossfade>(f, k, c), e1 = LoadEight<kCrossfade>(f, k + 8, c);
  const __m512i e2 = LoadEight<kCrossfade>(f, k + 16, c), e3 = LoadEight<kCrossfade>(f, k + 24, c);
  // [fx of 16 pixels | fy of the same 16], and the whole parts alike.
  const __m512i f01 = _mm512_permutex2var_epi16(e0, c.lowWords, e1);
  const __m512i f23 = _mm512_permutex2var_epi16(e2, c.lowWords, e3);
  const __m512i w01 = _mm512_permutex2var_epi16(e0, c.highWords, e1);
  const __m512i w23 = _mm512_permutex2var_epi16(e2, c.highWords, e3);
  return Positions{_mm512_shuffle_i64x2(f01, f23, 0x44), _mm512_shuffle_i64x2(f01, f23, 0xEE),
                   _mm512_shuffle_i64x2(w01, w23, 0x44), _mm512_shuffle_i64x2(w01, w23, 0xEE)};
}

// The neighbour pairs of 32 pixels: a | b << 8 and c | d << 8 in 16-bit lanes, pixel order.
struct Pairs {
  __m512i top, bottom;
};

// The byte index of a in two windows (row y then row y + 1 of the window, or rows y + 2 and y + 3,
// which the permute's 7 bits of index cannot tell from the first two), and b one further.
RAVLO_AVX512 inline __m512i PairIndex(__m512i relX, __m512i relY) {
  const __m512i at = _mm512_add_epi16(relX, _mm512_slli_epi16(relY, 6));
  return _mm512_add_epi16(_mm512_mullo_epi16(at, _mm512_set1_epi16(0x0101)),
                          _mm512_set1_epi16(0x0100));
}

// The pairs picked out of the windows, when every source of the 32 pixels lies in them: the pair
// (x, x + 1) inside the 64 bytes, on row y or y + 1 of the window (three windows: rows y .. y + 2)
// or on rows y .. y + 3 (five windows, a blend choosing between rows y, y + 1 and y + 2, y + 3).
// False otherwise.
RAVLO_AVX512 inline bool WindowPairs(const MoveFrame& f, const Positions& p, MoveWindow w,
                                     const Constants& c, Pairs* pairs) {
  const __m512i relX = _mm512_sub_epi16(p.x, _mm512_set1_epi16(static_cast<int16_t>(w.x)));
  const __m512i relY = _mm512_sub_epi16(p.y, _mm512_set1_epi16(static_cast<int16_t>(w.y)));
  const __mmask32 outsideX = _mm512_cmpgt_epu16_mask(relX, _mm512_set1_epi16(kWindowLastPair));
  const __mmask32 belowTwo = _mm512_cmpgt_epu16_mask(relY, _mm512_set1_epi16(1));
  const uint8_t* row = f.source + static_cast<ptrdiff_t>(w.y) * c.width + w.x;
  const ptrdiff_t width = c.width;
  if ((outsideX | belowTwo) == 0) {
    const __m512i index = PairIndex(relX, relY);
    const __m512i r0 = _mm512_loadu_si512(row);
    const __m512i r1 = _mm512_loadu_si512(row + width);
    const __m512i r2 = _mm512_loadu_si512(row + 2 * width);
    pairs->top = _mm512_permutex2var_epi8(r0, index, r1);
    pairs->bottom = _mm512_permutex2var_epi8(r1, index, r2);
    return true;
  }
  const __mmask32 belowFour = _mm512_cmpgt_epu16_mask(relY, _mm512_set1_epi16(3));
  if ((outsideX | belowFour) != 0) return false;
  // Some source lies on row y + 2 or lower, so row y + 3 is at most the guard row; row y + 4 is
  // needed only for a source on row y + 3 and is otherwise held at the guard row too.
  const ptrdiff_t last = w.y + 4 <= c.height ? 4 : 3;
  const __m512i index = PairIndex(relX, relY);
  const __m512i r0 = _mm512_loadu_si512(row);
  const __m512i r1 = _mm512_loadu_si512(row + width);
  const __m512i r2 = _mm512_loadu_si512(row + 2 * width);
  const __m512i r3 = _mm512_loadu_si512(row + 3 * width);
  const __m512i r4 = _mm512_loadu_si512(row + last * width);
  pairs->top = _mm512_mask_blend_epi16(belowTwo, _mm512_permutex2var_epi8(r0, index, r1),
                                       _mm512_permutex2var_epi8(r2, index, r3));
  pairs->bottom = _mm512_mask_blend_epi16(belowTwo, _mm512_permutex2var_epi8(r1, index, r2),
                                          _mm512_permutex2var_epi8(r3, index, r4));
  return true;
}

// The pairs fetched from memory, 16 pixels at a time: a 32-bit read at the offset minus 2 has the
// pair in its high half and stays inside the guard bytes at both ends of the picture.
RAVLO_AVX512 inline __m512i GatherPairs(const uint8_t* base, __m512i offsetsLow,
                                        __m512i offsetsHigh) {
  const __m512i low = _mm512_srli_epi32(_mm512_i32gather_epi32(offsetsLow, base - 2, 1), 16);
  const __m512i high = _mm512_srli_epi32(_mm512_i32gather_epi32(offsetsHigh, base - 2, 1), 16);
  return _mm512_packus_epi32(low, high);
}

// The offsets y x width + x: the word interleave and the dword pack that follows undo each other's
// lane order.
RAVLO_AVX512 inline Pairs GatheredPairs(const MoveFrame& f, const Positions& p,
                                        const Constants& c) {
  const __m512i low = _mm512_madd_epi16(_mm512_unpacklo_epi16(p.x, p.y), c.widthPairs);
  const __m512i high = _mm512_madd_epi16(_mm512_unpackhi_epi16(p.x, p.y), c.widthPairs);
  return Pairs{GatherPairs(f.source, low, high), GatherPairs(f.source + c.width, low, high)};
}

// p + (((q - p) x fraction) >> 16) in 16-bit lanes; topBit marks the fractions of 32768 and up,
// whose signed high product is short by q - p.
RAVLO_AVX512 inline __m512i Lerp(__m512i p, __m512i q, __m512i fraction, __mmask32 topBit) {
  const __m512i d = _mm512_sub_epi16(q, p);
  const __m512i high = _mm512_mulhi_epi16(d, fraction);
  return _mm512_add_epi16(p, _mm512_mask_add_epi16(high, topBit, high, d));
}

// The interpolated values v of 32 pixels, 0..255 in 16-bit lanes.
RAVLO_AVX512 inline __m512i Resample(const Pairs& pairs, const Positions& p) {
  const __m512i low8 = _mm512_set1_epi16(0xFF);
  const __mmask32 fxTop = _mm512_movepi16_mask(p.fx);
  const __mmask32 fyTop = _mm512_movepi16_mask(p.fy);
  const __m512i upper =
      Lerp(_mm512_and_si512(pairs.top, low8), _mm512_srli_epi16(pairs.top, 8), p.fx, fxTop);
  const __m512i lower =
      Lerp(_mm512_and_si512(pairs.bottom, low8), _mm512_srli_epi16(pairs.bottom, 8), p.fx, fxTop);
  return Lerp(upper, lower, p.fy, fyTop);
}

template <bool kCrossfade>
RAVLO_AVX512 inline __m512i ThirtyTwo(const MoveFrame& f, size_t k, const Constants& c,
                                      size_t* windowed) {
  const Positions p = Split<kCrossfade>(f, k, c);
  Pairs pairs;
  if (WindowPairs(f, p, PlaceMoveWindow(f, kCrossfade, k, 32, kWindowBytes), c, &pairs))
    ++*windowed;
  else
    pairs = GatheredPairs(f, p, c);
  return Resample(pairs, p);
}

// The decay table for 64 bytes: two two-register permutes cover entries 0..127 and 128..255, and
// the top bit of the value chooses between them.
RAVLO_AVX512 inline __m512i Decay(__m512i v, const Constants& c) {
  const __m512i low = _mm512_permutex2var_epi8(c.decay[0], v, c.decay[1]);
  const __m512i high = _mm512_permutex2var_epi8(c.decay[2], v, c.decay[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// Asks for the eight cache lines of the map entries of the step kPrefetchAhead pixels on. The
// addresses are formed as integers: near the end of the map they lie past it, where a prefetch is
// harmless (it never faults) but a pointer may not point.
inline void PrefetchStep(const MoveMapEntry* map, size_t k) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(map + k) + kPrefetchAhead * sizeof *map;
  for (uintptr_t line = 0; line < 8; ++line)
    _mm_prefetch(reinterpret_cast<const char*>(ahead + 64 * line), _MM_HINT_T0);
}

// Asks for the two rows below the source of pixel k + kPrefetchSourceAhead of the map (the rows
// of its lower neighbours and, for four windows, the one under them).
inline void PrefetchSource(const MoveFrame& f, const MoveMapEntry* map, size_t k, size_t pixels) {
  if (k + kPrefetchSourceAhead >= pixels) return;
  const MoveMapEntry e = map[k + kPrefetchSourceAhead];
  const ptrdiff_t width = f.width;
  const uintptr_t at = reinterpret_cast<uintptr_t>(f.source) +
                       static_cast<uintptr_t>(((e.y >> 16) + 1) * width + (e.x >> 16));
  _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(at + static_cast<uintptr_t>(width)), _MM_HINT_T0);
}

template <bool kCrossfade, bool kPrefetch>
RAVLO_AVX512 size_t MoveSteps(const MoveFrame& f, size_t first, size_t count, size_t* windowed) {
  const Constants c = MakeConstants(f);
  const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  const size_t done = count & ~static_cast<size_t>(63);
  for (size_t k = first; k < first + done; k += 64) {
    if (kPrefetch) {
      PrefetchStep(f.front, k);
      PrefetchSource(f, f.front, k, pixels);
    }
    if (kPrefetch && kCrossfade) {
      PrefetchStep(f.back, k);
      PrefetchSource(f, f.back, k, pixels);
    }
    const __m512i v0 = ThirtyTwo<kCrossfade>(f, k, c, windowed);
    const __m512i v1 = ThirtyTwo<kCrossfade>(f, k + 32, c, windowed);
    const __m512i bytes = _mm512_permutexvar_epi64(c.byteOrder, _mm512_packus_epi16(v0, v1));
    _mm512_storeu_si512(f.target + k, Decay(bytes, c));
  }
  return done;
}

template <bool kCrossfade>
RAVLO_AVX512 size_t MovePixels(const MoveFrame& f, size_t first, size_t count, size_t* windowed) {
  // The windows need a picture at least as wide as one of them and two rows high.
  if (f.width < kWindowBytes || f.height < 2) return 0;
  const size_t mapBytes = static_cast<size_t>(f.width) * static_cast<size_t>(f.height) *
                          sizeof(MoveMapEntry) * (kCrossfade ? 2 : 1);
  return mapBytes > kPrefetchMapBytes ? MoveSteps<kCrossfade, true>(f, first, count, windowed)
                                      : MoveSteps<kCrossfade, false>(f, first, count, windowed);
}

}  // namespace

RAVLO_AVX512 size_t MovePixelsAvx512(const MoveFrame& f, bool crossfade, size_t first,
                                     size_t count) {
  size_t windowed = 0;
  return crossfade ? MovePixels<true>(f, first, count, &windowed)
                   : MovePixels<false>(f, first, count, &windowed);
}

RAVLO_AVX512 size_t MoveWindowedHalves(const MoveFrame& f, bool crossfade, size_t first,
                                       size_t count) {
  size_t windowed = 0;
  crossfade ? MovePixels<true>(f, first, count, &windowed)
            : MovePixels<false>(f, first, count, &windowed);
  return windowed;
}

#else

bool MoveAvx512Available() { return false; }
size_t MovePixelsAvx512(const MoveFrame&, bool, size_t, size_t) { return 0; }
size_t MoveWindowedHalves(const MoveFrame&, bool, size_t, size_t) { return 0; }

#endif
