// The stamps 16 mask bytes at a time with SSE2, which every x86 processor the targets run on has:
// sixteen clear bytes are passed over in one test; elsewhere the picture bytes (or the host
// pixels, four to a register) are merged with the value under the set ones and stored back, the
// ones under clear bytes keeping theirs. The last 1 .. 15 columns of a row go one at a time, so
// nothing past a row is read.
#include "text/mask_stamp.h"
#include "platform/processor.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <emmintrin.h>

#define RAVLO_SSE2 __attribute__((target("sse2")))

bool StampSse2Available() { return ProcessorHas(ProcessorFeature::Sse2); }

namespace {

// Sixteen bytes (or four pixels) at p become fill where their lanes of clear are 0.
RAVLO_SSE2 inline void Merge(void* p, __m128i clear, __m128i fill) {
  const __m128i old = _mm_loadu_si128(static_cast<const __m128i*>(p));
  _mm_storeu_si128(static_cast<__m128i*>(p),
                   _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, fill)));
}

// The sixteen picture bytes under sixteen mask bytes, of which clear holds the comparison with 0
// (and bits its sign bits).
RAVLO_SSE2 inline void StampGroup(uint8_t* p, __m128i clear, unsigned, __m128i fill) {
  Merge(p, clear, fill);
}

// The sixteen host pixels: the comparison is widened to four registers of four 32-bit lanes by
// unpacking it with itself twice; a quarter whose four bytes are all clear is not touched.
RAVLO_SSE2 inline void StampGroup(uint32_t* p, __m128i clear, unsigned bits, __m128i fill) {
  const __m128i low = _mm_unpacklo_epi8(clear, clear);
  const __m128i high = _mm_unpackhi_epi8(clear, clear);
  const __m128i quarters[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                               _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
  for (int q = 0; q < 4; ++q)
    if (((bits >> (4 * q)) & 0xF) != 0xF) Merge(p + 4 * q, quarters[q], fill);
}

template <typename Pixel, typename Pitch>
RAVLO_SSE2 void StampRows(const uint8_t* mask, size_t maskPitch, Pixel* out, Pitch pitch,
                          int32_t columns, int32_t rows, Pixel value, __m128i fill) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* m = mask + static_cast<size_t>(r) * maskPitch;
    Pixel* p = out + static_cast<Pitch>(r) * pitch;
    int32_t c = 0;
    for (; c + 16 <= columns; c += 16) {
      const __m128i clear =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c)), zero);
      const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(clear));
      if (bits != 0xFFFF) StampGroup(p + c, clear, bits, fill);
    }
    StampRowPortable(m, p, c, columns, value);
  }
}

}  // namespace

RAVLO_SSE2 void StampMaskRowsSse2(const uint8_t* mask, size_t maskPitch, uint8_t* picture,
                                  size_t picturePitch, int32_t columns, int32_t rows,
                                  uint8_t value) {
  StampRows(mask, maskPitch, picture, picturePitch, columns, rows, value,
            _mm_set1_epi8(static_cast<char>(value)));
}

RAVLO_SSE2 void StampMaskColourRowsSse2(const uint8_t* mask, size_t maskPitch, uint32_t* pixels,
                                        ptrdiff_t pitch, int32_t columns, int32_t rows,
                                        uint32_t colour) {
  StampRows(mask, maskPitch, pixels, pitch, columns, rows, colour,
            _mm_set1_epi32(static_cast<int>(colour)));
}

#else

bool StampSse2Available() { return false; }
void StampMaskRowsSse2(const uint8_t*, size_t, uint8_t*, size_t, int32_t, int32_t, uint8_t) {}
void StampMaskColourRowsSse2(const uint8_t*, size_t, uint32_t*, ptrdiff_t, int32_t, int32_t,
                             uint32_t) {}

#endif
