// The intensity stamp 32 mask bytes at a time with AVX2, chosen at run time where the processor
// has it: as the SSE2 kernel, with the merge in one byte blend. The last 1 .. 31 columns of a row
// go one byte at a time, so nothing past a row is read.
#include "text/mask_stamp.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#define RAVLO_AVX2 __attribute__((target("avx2")))

// __builtin_cpu_init first: in a DLL the library's own initialiser may not have run yet. The
// check includes the system's support for the AVX state.
bool StampAvx2Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

RAVLO_AVX2 void StampMaskRowsAvx2(const uint8_t* mask, size_t maskPitch, uint8_t* picture,
                                  size_t picturePitch, int32_t columns, int32_t rows,
                                  uint8_t value) {
  const __m256i fill = _mm256_set1_epi8(static_cast<char>(value));
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* m = mask + static_cast<size_t>(r) * maskPitch;
    uint8_t* p = picture + static_cast<size_t>(r) * picturePitch;
    int32_t c = 0;
    for (; c + 32 <= columns; c += 32) {
      const __m256i clear =
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + c)), zero);
      if (_mm256_movemask_epi8(clear) == -1) continue;
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + c));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + c), _mm256_blendv_epi8(fill, old, clear));
    }
    StampRowPortable(m, p, c, columns, value);
  }
}

#else

bool StampAvx2Available() { return false; }
void StampMaskRowsAvx2(const uint8_t*, size_t, uint8_t*, size_t, int32_t, int32_t, uint8_t) {}

#endif
