// Picture rows through the palette 64 bytes at a time with the AVX-512 byte permutes (VBMI). The
// palette is split into four tables of 256 bytes, one per byte of its entries (blue, green, red
// and the fourth byte), each held in four registers. A two-register permute looks 64 bytes up in
// one half of a table by their low seven bits, and the top bit chooses between the two halves;
// the four channels are then interleaved into sixteen-pixel registers by unpacks. For 64 pixels:
// one load, nine permutes, four blends, eight unpacks and four stores, where the plain loop makes
// 128 loads; once the frame outgrows the second-level cache the kernel runs about as fast as the
// stores of its pixels can go.
#include "module/palette_rows.h"
#include "platform/processor.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstddef>

#define RAVLO_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

bool PaletteAvx512Available() {
  return ProcessorHas(ProcessorFeature::Avx512F) && ProcessorHas(ProcessorFeature::Avx512Bw) &&
         ProcessorHas(ProcessorFeature::Avx512Vbmi);
}

namespace {

struct ByteOrder {
  alignas(64) uint8_t bytes[64];
};

// Byte j picks byte c of entry j mod 32 out of two registers of sixteen entries.
constexpr ByteOrder ChannelOf32(int c) {
  ByteOrder order{};
  for (int j = 0; j < 64; ++j) order.bytes[j] = static_cast<uint8_t>(4 * (j % 32) + c);
  return order;
}
constexpr ByteOrder kChannelOf32[4] = {ChannelOf32(0), ChannelOf32(1), ChannelOf32(2),
                                       ChannelOf32(3)};

// The unpacks work inside 128-bit lanes: after two rounds of them, output register k holds in lane
// L the bytes 16L + 4k .. 16L + 4k + 3 of the looked-up registers. Picture byte 16k + 4L + j is put
// at 16L + 4k + j before the lookup, so that output register k holds pixels 16k .. 16k + 15.
constexpr ByteOrder UnpackOrder() {
  ByteOrder order{};
  for (int lane = 0; lane < 4; ++lane)
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j)
        order.bytes[16 * lane + 4 * k + j] = static_cast<uint8_t>(16 * k + 4 * lane + j);
  return order;
}
constexpr ByteOrder kUnpackOrder = UnpackOrder();

// The four channel tables, table[c][q] holding byte c of entries 64q .. 64q + 63.
struct ChannelTables {
  __m512i table[4][4];
};

// Each table register takes its channel from 32 entries at a time (two registers of the palette)
// into its low and its high half.
RAVLO_VBMI ChannelTables SplitPalette(const uint32_t* colours) {
  constexpr __mmask64 kHighHalf = ~uint64_t{0} << 32;
  ChannelTables t;
  for (int c = 0; c < 4; ++c) {
    const __m512i pick = _mm512_load_si512(kChannelOf32[c].bytes);
    for (int q = 0; q < 4; ++q) {
      const uint32_t* e = colours + 64 * q;
      const __m512i low =
          _mm512_permutex2var_epi8(_mm512_loadu_si512(e), pick, _mm512_loadu_si512(e + 16));
      const __m512i high =
          _mm512_permutex2var_epi8(_mm512_loadu_si512(e + 32), pick, _mm512_loadu_si512(e + 48));
      t.table[c][q] = _mm512_mask_blend_epi8(kHighHalf, low, high);
    }
  }
  return t;
}

RAVLO_VBMI inline __m512i LookUp(const __m512i (&table)[4], __m512i index, __mmask64 upperHalf) {
  const __m512i low = _mm512_permutex2var_epi8(table[0], index, table[1]);
  const __m512i high = _mm512_permutex2var_epi8(table[2], index, table[3]);
  return _mm512_mask_blend_epi8(upperHalf, low, high);
}

// The 64 pixels of 64 picture bytes, sixteen to a store. A whole group is stored plainly; the last
// 1 .. 63 pixels of a row (keep: one bit each) are loaded and stored masked, touching nothing past
// the row.
template <bool kWhole>
RAVLO_VBMI inline void MapSixtyFour(const ChannelTables& t, __m512i order, const uint8_t* source,
                                    uint32_t* out, __mmask64 keep) {
  const __m512i bytes = kWhole ? _mm512_loadu_si512(source) : _mm512_maskz_loadu_epi8(keep, source);
  // The zero-masking form with every byte kept is the plain permute; GCC 12's plain intrinsic
  // draws a warning on its undefined operand.
  const __m512i index = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, bytes);
  const __mmask64 upperHalf = _mm512_movepi8_mask(index);
  const __m512i blue = LookUp(t.table[0], index, upperHalf);
  const __m512i green = LookUp(t.table[1], index, upperHalf);
  const __m512i red = LookUp(t.table[2], index, upperHalf);
  const __m512i fourth = LookUp(t.table[3], index, upperHalf);
  const __m512i lowPairs = _mm512_unpacklo_epi8(blue, green);
  const __m512i highPairs = _mm512_unpackhi_epi8(blue, green);
  const __m512i lowTops = _mm512_unpacklo_epi8(red, fourth);
  const __m512i highTops = _mm512_unpackhi_epi8(red, fourth);
  const __m512i p0 = _mm512_unpacklo_epi16(lowPairs, lowTops);
  const __m512i p1 = _mm512_unpackhi_epi16(lowPairs, lowTops);
  const __m512i p2 = _mm512_unpacklo_epi16(highPairs, highTops);
  const __m512i p3 = _mm512_unpackhi_epi16(highPairs, highTops);
  if (kWhole) {
    _mm512_storeu_si512(out, p0);
    _mm512_storeu_si512(out + 16, p1);
    _mm512_storeu_si512(out + 32, p2);
    _mm512_storeu_si512(out + 48, p3);
  } else {
    _mm512_mask_storeu_epi32(out, static_cast<__mmask16>(keep), p0);
    _mm512_mask_storeu_epi32(out + 16, static_cast<__mmask16>(keep >> 16), p1);
    _mm512_mask_storeu_epi32(out + 32, static_cast<__mmask16>(keep >> 32), p2);
    _mm512_mask_storeu_epi32(out + 48, static_cast<__mmask16>(keep >> 48), p3);
  }
}

}  // namespace

RAVLO_VBMI void MapPaletteRowsAvx512(const uint32_t* colours, const uint8_t* picture, uint32_t* out,
                                     int32_t width, int32_t pitch, int32_t rows) {
  const ChannelTables t = SplitPalette(colours);
  const __m512i order = _mm512_load_si512(kUnpackOrder.bytes);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* source = picture + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint32_t* row = out + static_cast<ptrdiff_t>(y) * pitch;
    int32_t x = 0;
    for (; x + 64 <= width; x += 64) MapSixtyFour<true>(t, order, source + x, row + x, 0);
    if (x < width)
      MapSixtyFour<false>(t, order, source + x, row + x, (uint64_t{1} << (width - x)) - 1);
  }
}

#else

bool PaletteAvx512Available() { return false; }
void MapPaletteRowsAvx512(const uint32_t*, const uint8_t*, uint32_t*, int32_t, int32_t, int32_t) {}

#endif
