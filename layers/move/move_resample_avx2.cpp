// The move step eight pixels at a time with AVX2: the same integer arithmetic as the one-pixel
// loop, lane by lane. The four neighbours are fetched with two 32-bit gathers that start two
// bytes early (a and b are the high half of the first word, c and d of the second), so that no
// read reaches past the guard bytes after the picture; the decay table is gathered from a 32-bit
// copy on the stack.
#include "layers/move/move_resample_avx2.h"

#if RAVLO_MOVE_AVX2

#include <immintrin.h>

#include <cstring>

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

}  // namespace

__attribute__((target("avx2"))) void MoveFrameAvx2(const MoveFrame& f, bool crossfade, size_t count8) {
  alignas(32) int32_t decay[256];
  for (int i = 0; i < 256; ++i) decay[i] = f.decay[i];
  const uint8_t* above = f.source - 2;
  const uint8_t* below = f.source - 2 + f.width;
  const __m256i width = _mm256_set1_epi32(f.width);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i low8 = _mm256_set1_epi32(0xFF);
  const __m256i wFront = _mm256_set1_epi32(f.weight);
  const __m256i wBack = _mm256_set1_epi32(256 - f.weight);
  for (size_t k = 0; k < count8; k += 8) {
    __m256i e0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.front + k));
    __m256i e1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.front + k + 4));
    if (crossfade) {
      e0 = Crossfade(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.back + k)), e0, wBack, wFront);
      e1 = Crossfade(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.back + k + 4)), e1, wBack, wFront);
    }
    __m256i sx, sy;
    SplitEntries(e0, e1, &sx, &sy);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(sy, 16), width), _mm256_srai_epi32(sx, 16));
    const __m256i top4 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(above), offset, 1);
    const __m256i bottom4 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(below), offset, 1);
    const __m256i fx = _mm256_and_si256(sx, low16);
    const __m256i fy = _mm256_and_si256(sy, low16);
    const __m256i a = _mm256_and_si256(_mm256_srli_epi32(top4, 16), low8);
    const __m256i b = _mm256_srli_epi32(top4, 24);
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(bottom4, 16), low8);
    const __m256i d = _mm256_srli_epi32(bottom4, 24);
    const __m256i top = Lerp(a, b, fx);
    const __m256i bottom = Lerp(c, d, fx);
    const __m256i v = Lerp(top, bottom, fy);
    const __m256i darkened = _mm256_i32gather_epi32(decay, v, 4);
    const __m256i words = _mm256_packus_epi32(darkened, darkened);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const uint32_t first = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0));
    const uint32_t second = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
    std::memcpy(f.target + k, &first, 4);
    std::memcpy(f.target + k + 4, &second, 4);
  }
}

#else

bool MoveAvx2Available() { return false; }
void MoveFrameAvx2(const MoveFrame&, bool, size_t) {}

#endif
