// The move step 8 pixels at a time with SSE2, which every processor the targets run on has: the
// positions are split and packed into 16-bit lanes as in the AVX2 kernel, but SSE2 has neither
// gathers nor byte shuffles, so the neighbour pairs are fetched and the decay table looked up one
// pixel at a time around the vector arithmetic.
#include "layers/move/move_resample_simd.h"
#include "platform/processor.h"

#if RAVLO_MOVE_SSE2

#include <emmintrin.h>

#include <cstring>

#if RAVLO_MOVE_SIMD
#define RAVLO_SSE2 __attribute__((target("sse2")))

bool MoveSse2Available() { return ProcessorHas(ProcessorFeature::Sse2); }
#else
// WebAssembly's vectors are there wherever the module was loaded at all.
#define RAVLO_SSE2

bool MoveSse2Available() { return true; }
#endif

namespace {

// The low 32 bits of a x b in each lane (SSE2 multiplies only the even lanes at a time).
RAVLO_SSE2 inline __m128i MultiplyLow32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// ((back >> 4) x (256 - w) + (front >> 4) x w) >> 4, unsigned 32-bit, for x and y alike.
RAVLO_SSE2 inline __m128i Crossfade(__m128i back, __m128i front, __m128i wBack, __m128i wFront) {
  const __m128i b = MultiplyLow32(_mm_srli_epi32(back, 4), wBack);
  const __m128i f = MultiplyLow32(_mm_srli_epi32(front, 4), wFront);
  return _mm_srli_epi32(_mm_add_epi32(b, f), 4);
}

// (d x fraction) >> 16 for a signed d of at most 9 bits and an unsigned 16-bit fraction, as in
// the AVX2 kernel.
RAVLO_SSE2 inline __m128i Lerp(__m128i p, __m128i q, __m128i fraction) {
  const __m128i d = _mm_sub_epi16(q, p);
  const __m128i high = _mm_mulhi_epi16(d, fraction);
  return _mm_add_epi16(p, _mm_add_epi16(high, _mm_and_si128(d, _mm_srai_epi16(fraction, 15))));
}

// Two entries (x, y, x, y) at pixel k, crossfaded when asked.
RAVLO_SSE2 inline __m128i LoadTwo(const MoveFrame& f, bool crossfade, size_t k, __m128i wBack,
                                  __m128i wFront) {
  const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.front + k));
  if (!crossfade) return front;
  return Crossfade(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.back + k)), front, wBack,
                   wFront);
}

// Four entries' offsets y0 x width + x0, and their fractions as (fx, fy) pairs of 16 bits. The
// fractions are biased into the signed range for the saturating pack and unbiased after it.
RAVLO_SSE2 inline __m128i Offsets(__m128i e0, __m128i e1, __m128i widthPairs, __m128i* fractions) {
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  const __m128i bias = _mm_set1_epi32(0x8000);
  *fractions = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(_mm_and_si128(e0, low16), bias),
                                             _mm_sub_epi32(_mm_and_si128(e1, low16), bias)),
                             _mm_set1_epi16(static_cast<short>(0x8000)));
  return _mm_madd_epi16(_mm_packs_epi32(_mm_srli_epi32(e0, 16), _mm_srli_epi32(e1, 16)),
                        widthPairs);
}

// The 16-bit word at p: a | b << 8.
inline int Pair(const uint8_t* p) {
  uint16_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

RAVLO_SSE2 size_t MovePixelsSse2(const MoveFrame& f, bool crossfade, size_t first, size_t count) {
  const __m128i widthPairs =
      _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(f.width) << 16 | 1u));
  const __m128i wFront = _mm_set1_epi32(f.weight);
  const __m128i wBack = _mm_set1_epi32(256 - f.weight);
  const __m128i low8 = _mm_set1_epi16(0xFF);
  const uint8_t* below = f.source + f.width;
  const size_t done = count & ~static_cast<size_t>(7);
  for (size_t k = first; k < first + done; k += 8) {
    __m128i fr0, fr1;
    const __m128i o0 = Offsets(LoadTwo(f, crossfade, k, wBack, wFront),
                               LoadTwo(f, crossfade, k + 2, wBack, wFront), widthPairs, &fr0);
    const __m128i o1 = Offsets(LoadTwo(f, crossfade, k + 4, wBack, wFront),
                               LoadTwo(f, crossfade, k + 6, wBack, wFront), widthPairs, &fr1);
    alignas(16) int32_t offsets[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(offsets), o0);
    _mm_store_si128(reinterpret_cast<__m128i*>(offsets + 4), o1);
    __m128i top = _mm_setzero_si128(), bottom = _mm_setzero_si128();
#define RAVLO_FETCH(i)                                         \
  top = _mm_insert_epi16(top, Pair(f.source + offsets[i]), i); \
  bottom = _mm_insert_epi16(bottom, Pair(below + offsets[i]), i)
    RAVLO_FETCH(0);
    RAVLO_FETCH(1);
    RAVLO_FETCH(2);
    RAVLO_FETCH(3);
    RAVLO_FETCH(4);
    RAVLO_FETCH(5);
    RAVLO_FETCH(6);
    RAVLO_FETCH(7);
#undef RAVLO_FETCH
    // The pairs (fx, fy) split into eight fx and eight fy; the sign-extending shifts keep every bit
    // through the signed pack.
    const __m128i fx = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(fr0, 16), 16),
                                       _mm_srai_epi32(_mm_slli_epi32(fr1, 16), 16));
    const __m128i fy = _mm_packs_epi32(_mm_srai_epi32(fr0, 16), _mm_srai_epi32(fr1, 16));
    const __m128i upper = Lerp(_mm_and_si128(top, low8), _mm_srli_epi16(top, 8), fx);
    const __m128i lower = Lerp(_mm_and_si128(bottom, low8), _mm_srli_epi16(bottom, 8), fx);
    alignas(16) uint16_t v[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), Lerp(upper, lower, fy));
    for (int i = 0; i < 8; ++i) f.target[k + static_cast<size_t>(i)] = f.decay[v[i]];
  }
  return done;
}

#else

bool MoveSse2Available() { return false; }
size_t MovePixelsSse2(const MoveFrame&, bool, size_t, size_t) { return 0; }

#endif
