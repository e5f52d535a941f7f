// Picture rows through the palette: the vector kernels against the portable loop, bit for bit,
// at the widths where their groups (64 pixels for AVX-512, 8 for AVX2, 16 for WebAssembly's, which
// the browser's run of these tests tries) and their row ends meet,
// for every byte of the palette's entries, and without a read or a write past the rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module/palette_rows.h"
#include "tests/support/fenced_bytes.h"

namespace {

constexpr uint32_t kMark = 0xDEADBEEF;

// The kernels the processor has; a test with none of them is skipped.
std::vector<PaletteKernel> VectorKernels() {
  std::vector<PaletteKernel> kernels;
  for (PaletteKernel kernel : {PaletteKernel::Avx512, PaletteKernel::Avx2, PaletteKernel::Wasm})
    if (PaletteKernelAvailable(kernel)) kernels.push_back(kernel);
  return kernels;
}

// Each of the four bytes of the entries runs through all 256 values (odd multipliers permute
// them), so that every byte of every channel table is looked up by some picture byte.
void EveryByteInEveryChannel(uint32_t* colours) {
  for (uint32_t i = 0; i < 256; ++i)
    colours[i] = i | (255 - i) << 8 | ((i * 7 + 1) & 255) << 16 | ((i * 13 + 5) & 255) << 24;
}

// A palette as the color layer makes it: red, green and blue, the fourth byte 0.
void ColourLayerPalette(uint32_t* colours) {
  for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x00030507u + 0x00102030u) & 0x00FFFFFFu;
}

void ScrambledPalette(uint32_t* colours) {
  uint32_t s = 12345;
  for (uint32_t i = 0; i < 256; ++i) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    colours[i] = s;
  }
}

// Picture bytes that cover every value, the top-bit edge 127/128 and both ends included, in an
// order the kernel cannot mistake for another.
std::vector<uint8_t> TestPicture(int32_t width, int32_t rows) {
  std::vector<uint8_t> picture(static_cast<size_t>(width) * static_cast<size_t>(rows));
  for (size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<uint8_t>(k * 113 + k / 256);
  const uint8_t edges[] = {0, 255, 127, 128};
  for (size_t k = 0; k < 4 && k < picture.size(); ++k) picture[k] = edges[k];
  return picture;
}

// The host rows of one kernel's output, with the pitch's gap and one spare row marked.
std::vector<uint32_t> Output(const uint32_t* colours, const std::vector<uint8_t>& picture,
                             int32_t width, int32_t pitch, int32_t rows, PaletteKernel kernel) {
  std::vector<uint32_t> out(static_cast<size_t>(pitch) * static_cast<size_t>(rows + 1), kMark);
  MapPaletteRows(colours, picture.data(), out.data(), width, pitch, rows, kernel);
  return out;
}

TEST(PaletteRows, KernelMatchesThePortableLoopBitForBit) {
  const std::vector<PaletteKernel> kernels = VectorKernels();
  if (kernels.empty()) GTEST_SKIP() << "no vector kernel here";
  void (*const palettes[])(uint32_t*) = {EveryByteInEveryChannel, ColourLayerPalette,
                                         ScrambledPalette};
  const int32_t widths[] = {1,  2,  7,   8,   9,   15,  16,  17,  63,
                            64, 65, 127, 128, 129, 255, 256, 257, 1000};
  uint32_t colours[256];
  for (auto* makePalette : palettes) {
    makePalette(colours);
    for (int32_t width : widths)
      for (int32_t gap : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " pitch " << width + gap);
        const std::vector<uint8_t> picture = TestPicture(width, 5);
        const std::vector<uint32_t> plain =
            Output(colours, picture, width, width + gap, 5, PaletteKernel::Portable);
        for (PaletteKernel kernel : kernels)
          ASSERT_EQ(Output(colours, picture, width, width + gap, 5, kernel), plain)
              << "kernel " << static_cast<int>(kernel);
        ASSERT_EQ(Output(colours, picture, width, width + gap, 5, PaletteKernel::Fastest), plain);
      }
  }
}

// A row's end that is not a whole group is read and written masked (AVX-512) or one pixel at a
// time (AVX2, WebAssembly): with the picture and the host row both ending at a fence, a kernel must
// not touch the page after either.
TEST(PaletteRows, KernelStaysInsideTheRows) {
  const std::vector<PaletteKernel> kernels = VectorKernels();
  if (kernels.empty()) GTEST_SKIP() << "no vector kernel here";
  uint32_t colours[256];
  EveryByteInEveryChannel(colours);
  for (PaletteKernel kernel : kernels)
    for (int32_t width : {1, 5, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 130}) {
      SCOPED_TRACE(testing::Message()
                   << "kernel " << static_cast<int>(kernel) << " width " << width);
      FencedBytes source(static_cast<size_t>(width)), host(sizeof(uint32_t) * width);
      uint8_t* picture = source.end() - width;
      uint32_t* out = reinterpret_cast<uint32_t*>(host.end()) - width;
      for (int32_t x = 0; x < width; ++x) picture[x] = static_cast<uint8_t>(255 - x);
      MapPaletteRows(colours, picture, out, width, width, 1, kernel);
      for (int32_t x = 0; x < width; ++x) ASSERT_EQ(out[x], colours[255 - x]) << x;
    }
}

}  // namespace
