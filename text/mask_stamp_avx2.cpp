// The stamps 32 mask bytes at a time with AVX2, chosen at run time where the processor has it: as
// the SSE2 kernels, with the merge in one byte blend and, for host pixels, the mask bytes widened
// to 32-bit lanes eight at a time. The last 1 .. 31 columns of a row go one at a time, so nothing
// past a row is read.
#include "text/mask_stamp.h"
#include "platform/processor.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#define RAVLO_AVX2 __attribute__((target("avx2")))

bool StampAvx2Available() { return ProcessorHas(ProcessorFeature::Avx2); }

namespace {

// Thirty-two bytes (or eight pixels) at p become fill where their lanes of clear are 0.
RAVLO_AVX2 inline void Merge(void* p, __m256i clear, __m256i fill) {
  const __m256i old = _mm256_loadu_si256(static_cast<const __m256i*>(p));
  _mm256_storeu_si256(static_cast<__m256i*>(p), _mm256_blendv_epi8(fill, old, clear));
}

// The 32 picture bytes under the 32 mask bytes at m, of which clear holds the comparison with 0
// (and bits its sign bits).
RAVLO_AVX2 inline void StampGroup(const uint8_t*, uint8_t* p, __m256i clear, unsigned,
                                  __m256i fill) {
  Merge(p, clear, fill);
}

// The 32 host pixels, eight at a time from their mask bytes widened to 32-bit lanes; an eighth
// whose eight bytes are all clear is not touched.
RAVLO_AVX2 inline void StampGroup(const uint8_t* m, uint32_t* p, __m256i, unsigned bits,
                                  __m256i fill) {
  for (int q = 0; q < 4; ++q) {
    if (((bits >> (8 * q)) & 0xFF) == 0xFF) continue;
    const __m256i bytes =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + 8 * q)));
    Merge(p + 8 * q, _mm256_cmpeq_epi32(bytes, _mm256_setzero_si256()), fill);
  }
}

template <typename Pixel, typename Pitch>
RAVLO_AVX2 void StampRows(const uint8_t* mask, size_t maskPitch, Pixel* out, Pitch pitch,
                          int32_t columns, int32_t rows, Pixel value, __m256i fill) {
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* m = mask + static_cast<size_t>(r) * maskPitch;
    Pixel* p = out + static_cast<Pitch>(r) * pitch;
    int32_t c = 0;
    for (; c + 32 <= columns; c += 32) {
      const __m256i clear =
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + c)), zero);
      const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(clear));
      if (bits != 0xFFFFFFFFu) StampGroup(m + c, p + c, clear, bits, fill);
    }
    StampRowPortable(m, p, c, columns, value);
  }
}

}  // namespace

RAVLO_AVX2 void StampMaskRowsAvx2(const uint8_t* mask, size_t maskPitch, uint8_t* picture,
                                  size_t picturePitch, int32_t columns, int32_t rows,
                                  uint8_t value) {
  StampRows(mask, maskPitch, picture, picturePitch, columns, rows, value,
            _mm256_set1_epi8(static_cast<char>(value)));
}

RAVLO_AVX2 void StampMaskColourRowsAvx2(const uint8_t* mask, size_t maskPitch, uint32_t* pixels,
                                        ptrdiff_t pitch, int32_t columns, int32_t rows,
                                        uint32_t colour) {
  StampRows(mask, maskPitch, pixels, pitch, columns, rows, colour,
            _mm256_set1_epi32(static_cast<int>(colour)));
}

#else

bool StampAvx2Available() { return false; }
void StampMaskRowsAvx2(const uint8_t*, size_t, uint8_t*, size_t, int32_t, int32_t, uint8_t) {}
void StampMaskColourRowsAvx2(const uint8_t*, size_t, uint32_t*, ptrdiff_t, int32_t, int32_t,
                             uint32_t) {}

#endif
