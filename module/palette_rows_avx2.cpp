// Picture rows through the palette eight pixels at a time with AVX2, for processors without the
// AVX-512 byte permutes. AVX2 has no shuffle that reads a table of 256 entries: its byte shuffle
// looks up sixteen, so a lookup by shuffles takes sixteen of them per byte of the entries and is
// several times slower than the plain loop, and its gather makes one load per pixel plus its own
// overhead (measured slower than the plain loop too). The table loads stay, then, and the kernel
// saves the rest: eight picture bytes are read as two words, each entry is loaded straight into
// all lanes of a register (a broadcast, which needs no shuffle unit), seven dword blends put the
// eight entries in place, and one 32-byte store writes them. The last 1 .. 7 pixels of a row go
// one at a time, so nothing past a row is read or written.
#include "module/palette_rows.h"
#include "platform/processor.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#define RAVLO_AVX2 __attribute__((target("avx2")))

bool PaletteAvx2Available() { return ProcessorHas(ProcessorFeature::Avx2); }

namespace {

RAVLO_AVX2 inline __m256i Entry(const uint32_t* colours, uint32_t index) {
  return _mm256_set1_epi32(static_cast<int>(colours[index]));
}

// Four pixels from the four picture bytes of word (the first in its low byte) into lanes
// 4 half .. 4 half + 3 (the other lanes hold copies of them): a blend for each two lanes, then
// one that joins them.
template <int kHalf>
RAVLO_AVX2 inline __m256i FourPixels(const uint32_t* colours, uint32_t word) {
  constexpr int kLow = 0x3 << (4 * kHalf), kSecond = 0x2 << (4 * kHalf),
                kFourth = 0x8 << (4 * kHalf);
  const __m256i first =
      _mm256_blend_epi32(Entry(colours, word & 255), Entry(colours, word >> 8 & 255), kSecond);
  const __m256i second =
      _mm256_blend_epi32(Entry(colours, word >> 16 & 255), Entry(colours, word >> 24), kFourth);
  return _mm256_blend_epi32(second, first, kLow);
}

RAVLO_AVX2 inline void MapEight(const uint32_t* colours, const uint8_t* source, uint32_t* out) {
  uint32_t low, high;
  std::memcpy(&low, source, 4);
  std::memcpy(&high, source + 4, 4);
  const __m256i pixels =
      _mm256_blend_epi32(FourPixels<0>(colours, low), FourPixels<1>(colours, high), 0xF0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
}

}  // namespace

RAVLO_AVX2 void MapPaletteRowsAvx2(const uint32_t* colours, const uint8_t* picture, uint32_t* out,
                                   int32_t width, int32_t pitch, int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* source = picture + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint32_t* row = out + static_cast<ptrdiff_t>(y) * pitch;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) MapEight(colours, source + x, row + x);
    for (; x < width; ++x) row[x] = colours[source[x]];
  }
}

#else

bool PaletteAvx2Available() { return false; }
void MapPaletteRowsAvx2(const uint32_t*, const uint8_t*, uint32_t*, int32_t, int32_t, int32_t) {}

#endif
