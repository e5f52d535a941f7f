// The move step 32 pixels at a time with AVX2: the same integer arithmetic as the one-pixel loop,
// lane by lane. The four neighbours are fetched with two 32-bit gathers that start two bytes
// early (a and b are the high half of the first word, c and d of the second), so that no read
// reaches past the guard bytes after the picture (and none before the guard bytes in front of it,
// which are at least two); the decay table is looked up with byte shuffles.
#include "layers/move/move_resample_avx2.h"

#if RAVLO_MOVE_AVX2

#include <immintrin.h>


bool MoveAvx2Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

namespace {

// Eight entries (x, y pairs) as eight x and eight y values.
__attribute__((target("avx2"))) inline void SplitEntries(__m256i e0, __m256i e1, __m256i* sx, __m256i* sy) {
  const __m256i evenOdd = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i p0 = _mm256_permutevar8x32_epi32(e0, evenOdd);
  const __m256i p1 = _mm256_permutevar8x32_epi32(e1, evenOdd);
  *sx = _mm256_permute2x128_si256(p0, p1, 0x20);
  *sy = _mm256_permute2x128_si256(p0, p1, 0x31);
}

// ((back >> 4) x (256 - w) + (front >> 4) x w) >> 4, unsigned 32-bit, for x and y alike.
__attribute__((target("avx2"))) inline __m256i Crossfade(__m256i back, __m256i front, __m256i wBack, __m256i wFront) {
  const __m256i b = _mm256_mullo_epi32(_mm256_srli_epi32(back, 4), wBack);
  const __m256i f = _mm256_mullo_epi32(_mm256_srli_epi32(front, 4), wFront);
  return _mm256_srli_epi32(_mm256_add_epi32(b, f), 4);
}

// p + (((q - p) x fraction) >> 16) with an arithmetic shift.
__attribute__((target("avx2"))) inline __m256i Lerp(__m256i p, __m256i q, __m256i fraction) {
  return _mm256_add_epi32(p, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(q, p), fraction), 16));
}

// The source positions of pixels k .. k + 7, from the front map or the crossfade of both maps,
// resampled: eight values v in 0..255, one per 32-bit lane.
__attribute__((target("avx2"))) inline __m256i ResampleEight(const MoveFrame& f, bool crossfade, size_t k) {
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i low8 = _mm256_set1_epi32(0xFF);
  __m256i e0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.front + k));
  __m256i e1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.front + k + 4));
  if (crossfade) {
    const __m256i wFront = _mm256_set1_epi32(f.weight);
    const __m256i wBack = _mm256_set1_epi32(256 - f.weight);
    e0 = Crossfade(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.back + k)), e0, wBack, wFront);
    e1 = Crossfade(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.back + k + 4)), e1, wBack, wFront);
  }
  __m256i sx, sy;
  SplitEntries(e0, e1, &sx, &sy);
  const __m256i offset =
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(sy, 16), _mm256_set1_epi32(f.width)), _mm256_srai_epi32(sx, 16));
  // Words that end with a, b (this row) and with c, d (the row below).
  const __m256i top4 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(f.source - 2), offset, 1);
  const __m256i bottom4 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(f.source - 2 + f.width), offset, 1);
  const __m256i fx = _mm256_and_si256(sx, low16);
  const __m256i fy = _mm256_and_si256(sy, low16);
  const __m256i a = _mm256_and_si256(_mm256_srli_epi32(top4, 16), low8);
  const __m256i b = _mm256_srli_epi32(top4, 24);
  const __m256i c = _mm256_and_si256(_mm256_srli_epi32(bottom4, 16), low8);
  const __m256i d = _mm256_srli_epi32(bottom4, 24);
  const __m256i top = Lerp(a, b, fx);
  const __m256i bottom = Lerp(c, d, fx);
  return Lerp(top, bottom, fy);
}

// Thirty-two values v, in four groups of eight lanes, as thirty-two bytes in pixel order.
__attribute__((target("avx2"))) inline __m256i PackBytes(__m256i v0, __m256i v1, __m256i v2, __m256i v3) {
  // The packs work within 128-bit halves; the dword permutation puts the groups back in order.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(v0, v1), _mm256_packus_epi32(v2, v3));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The decay table looked up for 32 bytes at once, sixteen entries at a time: a byte whose high
// nibble is not the slice's has its top bit set after the biased subtraction, and the shuffle
// gives 0 for it.
__attribute__((target("avx2"))) inline __m256i Decay(__m256i v, const __m256i slices[16]) {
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

__attribute__((target("avx2"))) size_t MoveFrameAvx2(const MoveFrame& f, bool crossfade, size_t count) {
  __m256i slices[16];
  for (int h = 0; h < 16; ++h)
    slices[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.decay + 16 * h)));
  const size_t done = count & ~static_cast<size_t>(31);
  for (size_t k = 0; k < done; k += 32) {
    const __m256i v0 = ResampleEight(f, crossfade, k);
    const __m256i v1 = ResampleEight(f, crossfade, k + 8);
    const __m256i v2 = ResampleEight(f, crossfade, k + 16);
    const __m256i v3 = ResampleEight(f, crossfade, k + 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.target + k), Decay(PackBytes(v0, v1, v2, v3), slices));
  }
  return done;
}

#else

bool MoveAvx2Available() { return false; }
size_t MoveFrameAvx2(const MoveFrame&, bool, size_t) { return 0; }

#endif
