// The stamps' kernels, into picture bytes and into host pixels, against the portable loops, bit for
// bit: at the widths where their groups of 16, 32 and 64 bytes and their row ends meet, for clear,
// full, partial and lone mask bytes, with gaps after the rows; and without a read or a write past
// the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fenced_bytes.h"
#include "text/mask_stamp.h"

namespace {

const char* NameOf(StampKernel kernel) {
  switch (kernel) {
    case StampKernel::Sse2:
      return "Sse2";
    case StampKernel::Avx2:
      return "Avx2";
    case StampKernel::Avx512:
      return "Avx512";
    default:
      return "Fastest";
  }
}

uint8_t Scrambled(size_t k) { return static_cast<uint8_t>(k * 151 + (k >> 5) * 7 + 3); }

// Mask bytes by pattern: 0 all clear, 1 all 255, 2 values from 0 to 255 mixed (1 and 128 among
// them, every fourth byte clear), 3 one set byte at each column that starts or ends a group.
std::vector<uint8_t> PatternMask(int pattern, int32_t columns, int32_t rows, size_t pitch) {
  std::vector<uint8_t> mask(pitch * static_cast<size_t>(rows), 0);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      const size_t k = static_cast<size_t>(r) * pitch + static_cast<size_t>(c);
      if (pattern == 1) mask[k] = 255;
      if (pattern == 2) mask[k] = c % 4 == 0 ? 0 : Scrambled(k);
      if (pattern == 3) mask[k] = (c % 16 == 0 || c % 16 == 15 || c == columns - 1) ? 1 : 0;
    }
  // Bytes in the gap after each row are set: no kernel may take them for the row's.
  for (size_t k = 0; k < mask.size(); ++k)
    if (k % pitch >= static_cast<size_t>(columns)) mask[k] = 255;
  return mask;
}

std::vector<uint8_t> Stamped(const std::vector<uint8_t>& mask, size_t maskPitch, size_t pitch,
                             int32_t columns, int32_t rows, uint8_t value, StampKernel kernel) {
  std::vector<uint8_t> picture(pitch * static_cast<size_t>(rows + 1));
  for (size_t k = 0; k < picture.size(); ++k) picture[k] = Scrambled(k + 11);
  StampMaskRows(mask.data(), maskPitch, picture.data(), pitch, columns, rows, value, kernel);
  return picture;
}

// Each vector kernel, and the fastest choice; a kernel the processor lacks is skipped.
class MaskStamp : public testing::TestWithParam<StampKernel> {
 protected:
  void SetUp() override {
    if (!StampKernelAvailable(GetParam())) GTEST_SKIP() << "the processor lacks the kernel";
  }
};

std::vector<uint32_t> StampedColours(const std::vector<uint8_t>& mask, size_t maskPitch,
                                     size_t pitch, int32_t columns, int32_t rows, uint32_t colour,
                                     StampKernel kernel) {
  std::vector<uint32_t> pixels(pitch * static_cast<size_t>(rows + 1));
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = Scrambled(k) * 0x01010101u ^ 0x00FF00u;
  StampMaskColourRows(mask.data(), maskPitch, pixels.data(), static_cast<ptrdiff_t>(pitch), columns,
                      rows, colour, kernel);
  return pixels;
}

TEST_P(MaskStamp, KernelMatchesThePortableLoopBitForBit) {
  const StampKernel kernel = GetParam();
  const int32_t widths[] = {1,  2,  7,  8,  9,  15,  16,  17,  31,  32,
                            33, 63, 64, 65, 95, 127, 128, 129, 255, 1000};
  for (int32_t columns : widths)
    for (int pattern = 0; pattern < 4; ++pattern)
      for (const auto& [maskGap, pictureGap] : {std::pair<size_t, size_t>{0, 0}, {5, 3}})
        for (uint8_t value : {uint8_t{255}, uint8_t{0}, uint8_t{0x5A}}) {
          SCOPED_TRACE(testing::Message()
                       << "columns " << columns << " pattern " << pattern << " gaps " << maskGap
                       << "/" << pictureGap << " value " << int{value});
          const size_t maskPitch = static_cast<size_t>(columns) + maskGap;
          const size_t pitch = static_cast<size_t>(columns) + pictureGap;
          const std::vector<uint8_t> mask = PatternMask(pattern, columns, 3, maskPitch);
          ASSERT_EQ(Stamped(mask, maskPitch, pitch, columns, 3, value, kernel),
                    Stamped(mask, maskPitch, pitch, columns, 3, value, StampKernel::Portable));
          const uint32_t colour = value * 0x00010101u ^ 0xA5000000u;
          ASSERT_EQ(
              StampedColours(mask, maskPitch, pitch, columns, 3, colour, kernel),
              StampedColours(mask, maskPitch, pitch, columns, 3, colour, StampKernel::Portable));
        }
}

// With the mask row and the picture row (or the host row) both ending at a fence, a kernel that
// read or wrote past either would fault; every mask byte but the first is set, so the row's end is
// stamped.
TEST_P(MaskStamp, KernelStaysInsideTheRows) {
  const StampKernel kernel = GetParam();
  for (int32_t columns : {1, 15, 16, 17, 31, 33, 63, 64, 65, 130}) {
    SCOPED_TRACE(testing::Message() << "columns " << columns);
    FencedBytes maskBytes(static_cast<size_t>(columns)), pictureBytes(static_cast<size_t>(columns));
    uint8_t* mask = maskBytes.end() - columns;
    uint8_t* picture = pictureBytes.end() - columns;
    std::memset(mask, 255, static_cast<size_t>(columns));
    mask[0] = 0;
    std::memset(picture, 7, static_cast<size_t>(columns));
    StampMaskRows(mask, static_cast<size_t>(columns), picture, static_cast<size_t>(columns),
                  columns, 1, 200, kernel);
    for (int32_t c = 0; c < columns; ++c) ASSERT_EQ(picture[c], c == 0 ? 7 : 200) << c;
    FencedBytes hostBytes(sizeof(uint32_t) * static_cast<size_t>(columns));
    uint32_t* host = reinterpret_cast<uint32_t*>(hostBytes.end()) - columns;
    std::fill(host, host + columns, 7u);
    StampMaskColourRows(mask, static_cast<size_t>(columns), host, columns, columns, 1, 0xC0FFEEu,
                        kernel);
    for (int32_t c = 0; c < columns; ++c) ASSERT_EQ(host[c], c == 0 ? 7u : 0xC0FFEEu) << c;
  }
}

std::string ParamName(const testing::TestParamInfo<StampKernel>& param) {
  return NameOf(param.param);
}

INSTANTIATE_TEST_SUITE_P(Kernels, MaskStamp,
                         testing::Values(StampKernel::Sse2, StampKernel::Avx2, StampKernel::Avx512,
                                         StampKernel::Fastest),
                         ParamName);

}  // namespace
