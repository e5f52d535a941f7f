// The intensity stamp 16 mask bytes at a time with SSE2, which every x86 processor the targets run
// on has: sixteen clear bytes are passed over in one test; elsewhere the sixteen picture bytes are
// merged with the value under the set ones and stored back (the bytes under clear ones keep their
// value). The last 1 .. 15 columns of a row go one byte at a time, so nothing past a row is read.
#include "text/mask_stamp.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <emmintrin.h>

#define RAVLO_SSE2 __attribute__((target("sse2")))

// __builtin_cpu_init first: in a DLL the library's own initialiser may not have run yet.
bool StampSse2Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
  }();
  return available;
}

RAVLO_SSE2 void StampMaskRowsSse2(const uint8_t* mask, size_t maskPitch, uint8_t* picture,
                                  size_t picturePitch, int32_t columns, int32_t rows,
                                  uint8_t value) {
  const __m128i fill = _mm_set1_epi8(static_cast<char>(value));
  const __m128i zero = _mm_setzero_si128();
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* m = mask + static_cast<size_t>(r) * maskPitch;
    uint8_t* p = picture + static_cast<size_t>(r) * picturePitch;
    int32_t c = 0;
    for (; c + 16 <= columns; c += 16) {
      const __m128i clear =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c)), zero);
      if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c));
      const __m128i merged = _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, fill));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + c), merged);
    }
    StampRowPortable(m, p, c, columns, value);
  }
}

#else

bool StampSse2Available() { return false; }
void StampMaskRowsSse2(const uint8_t*, size_t, uint8_t*, size_t, int32_t, int32_t, uint8_t) {}

#endif
