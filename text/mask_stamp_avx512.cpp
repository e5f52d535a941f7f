// The stamps 64 mask bytes at a time with AVX-512 (the byte instructions, BW), chosen at run time
// where the processor has them: one test finds the set bytes of 64, and masked stores write the
// value into exactly those picture bytes (or the colour into those host pixels, sixteen to a
// store), touching nothing else. The last 1 .. 63 columns of a row are loaded masked as well, and
// a masked load reads nothing past the row.
#include "text/mask_stamp.h"
#include "platform/processor.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#define RAVLO_AVX512 __attribute__((target("avx512f,avx512bw")))

bool StampAvx512Available() {
  return ProcessorHas(ProcessorFeature::Avx512F) && ProcessorHas(ProcessorFeature::Avx512Bw);
}

namespace {

// The value into the picture bytes of 64 whose mask bits are set.
RAVLO_AVX512 inline void StampGroup(uint8_t* p, __mmask64 set, __m512i fill) {
  _mm512_mask_storeu_epi8(p, set, fill);
}

// The colour into the host pixels of 64 whose mask bits are set; a sixteenth with none is not
// touched.
RAVLO_AVX512 inline void StampGroup(uint32_t* p, __mmask64 set, __m512i fill) {
  for (int q = 0; q < 4; ++q) {
    const __mmask16 sixteen = static_cast<__mmask16>(set >> (16 * q));
    if (sixteen != 0) _mm512_mask_storeu_epi32(p + 16 * q, sixteen, fill);
  }
}

template <typename Pixel, typename Pitch>
RAVLO_AVX512 void StampRows(const uint8_t* mask, size_t maskPitch, Pixel* out, Pitch pitch,
                            int32_t columns, int32_t rows, __m512i fill) {
  const int32_t whole = columns & ~63;
  const __mmask64 last = columns == whole ? 0 : (~uint64_t{0} >> (64 - (columns - whole)));
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* m = mask + static_cast<size_t>(r) * maskPitch;
    Pixel* p = out + static_cast<Pitch>(r) * pitch;
    for (int32_t c = 0; c < whole; c += 64) {
      const __m512i bytes = _mm512_loadu_si512(m + c);
      const __mmask64 set = _mm512_test_epi8_mask(bytes, bytes);
      if (set != 0) StampGroup(p + c, set, fill);
    }
    if (last == 0) continue;
    const __m512i bytes = _mm512_maskz_loadu_epi8(last, m + whole);
    const __mmask64 set = _mm512_test_epi8_mask(bytes, bytes);
    if (set != 0) StampGroup(p + whole, set, fill);
  }
}

}  // namespace

RAVLO_AVX512 void StampMaskRowsAvx512(const uint8_t* mask, size_t maskPitch, uint8_t* picture,
                                      size_t picturePitch, int32_t columns, int32_t rows,
                                      uint8_t value) {
  StampRows(mask, maskPitch, picture, picturePitch, columns, rows,
            _mm512_set1_epi8(static_cast<char>(value)));
}

RAVLO_AVX512 void StampMaskColourRowsAvx512(const uint8_t* mask, size_t maskPitch, uint32_t* pixels,
                                            ptrdiff_t pitch, int32_t columns, int32_t rows,
                                            uint32_t colour) {
  StampRows(mask, maskPitch, pixels, pitch, columns, rows,
            _mm512_set1_epi32(static_cast<int>(colour)));
}

#else

bool StampAvx512Available() { return false; }
void StampMaskRowsAvx512(const uint8_t*, size_t, uint8_t*, size_t, int32_t, int32_t, uint8_t) {}
void StampMaskColourRowsAvx512(const uint8_t*, size_t, uint32_t*, ptrdiff_t, int32_t, int32_t,
                               uint32_t) {}

#endif
