// The drawing primitives against the rules they implement: which pixels a line and a disc light,
// the blends, and that nothing is ever written outside the drawable area.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "layers/waveform/primitives.h"
#include "module/intensity_buffers.h"
#include "tests/waveform/test_picture.h"

namespace {

using Picture = std::vector<uint8_t>;
namespace tp = test_picture;

bool Inside(int64_t x, int64_t y, int32_t w, int32_t h) {
  return x >= 1 && x < w - 1 && y >= 1 && y < h - 1;
}

// The 16.16 stepping exactly as written, in 32-bit integers: valid for end points and
// differences within +-16383, where nothing can overflow.
Picture LiteralLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
  const int32_t w = tp::Width();
  const int32_t h = tp::Height();
  Picture p(static_cast<size_t>(w) * h, 0);
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  const int32_t n = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
  if (n == 0) return p;
  const int32_t stepX = (dx * 65536) / n;
  const int32_t stepY = (dy * 65536) / n;
  int32_t X = x0 * 65536;
  int32_t Y = y0 * 65536;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t px = X >> 16;
    const int32_t py = Y >> 16;
    if (Inside(px, py, w, h)) p[static_cast<size_t>(py) * w + px] = value;
    X += stepX;
    Y += stepY;
  }
  return p;
}

// The same rule for any segment, without wrap-around: along the longer axis step k sits exactly
// k pixels from the start, so each drawable position of that axis is visited by one step at most
// and the other coordinate follows from it.
Picture UnboundedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
  const int32_t w = tp::Width();
  const int32_t h = tp::Height();
  Picture p(static_cast<size_t>(w) * h, 0);
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t n = std::llabs(dx) > std::llabs(dy) ? std::llabs(dx) : std::llabs(dy);
  if (n == 0) return p;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major0 = xMajor ? x0 : y0;
  const int64_t minor0 = xMajor ? y0 : x0;
  const int64_t sign = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const int64_t minorStep = (xMajor ? dy : dx) * 65536 / n;
  const int64_t majorLimit = xMajor ? w : h;
  for (int64_t m = 0; m < majorLimit; ++m) {
    const int64_t k = (m - major0) * sign;
    if (k < 0 || k >= n) continue;
    const int64_t minor = minor0 + ((k * minorStep) >> 16);
    const int64_t px = xMajor ? m : minor;
    const int64_t py = xMajor ? minor : m;
    if (Inside(px, py, w, h)) p[static_cast<size_t>(py) * w + px] = value;
  }
  return p;
}

// The disc loop exactly as written, for sizes small enough to walk the whole box.
Picture LiteralDisc(int32_t x0, int32_t y0, int32_t rowSize, int32_t colSize, int32_t value) {
  const int32_t w = tp::Width();
  const int32_t h = tp::Height();
  Picture p(static_cast<size_t>(w) * h, 0);
  if (rowSize < 16 || colSize < 16) return p;
  if (rowSize < 256) value = (value * rowSize) >> 8, rowSize = 256;
  if (colSize < 256) value = (value * colSize) >> 8, colSize = 256;
  const int32_t rows = rowSize >> 8;
  const int32_t cols = colSize >> 8;
  const int32_t limit = (rows + cols) / 2;
  for (int32_t r = y0 - rows / 2; r <= y0 - rows / 2 + rows; ++r)
    for (int32_t c = x0 - cols / 2; c <= x0 - cols / 2 + cols; ++c)
      if ((c - x0) * (c - x0) + (r - y0) * (r - y0) < limit && Inside(c, r, w, h))
        p[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(value);
  return p;
}

// The lit pixels in row order.
std::vector<std::pair<int, int>> LitPixels() {
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < tp::Height(); ++y)
    for (int x = 0; x < tp::Width(); ++x)
      if (tp::At(x, y) != 0) lit.emplace_back(x, y);
  return lit;
}

using Points = std::vector<std::pair<int, int>>;

TEST(DrawLine, LightsTheStartAndNeverTheEnd) {
  struct Case {
    int x0, y0, x1, y1;
    Points lit;
  };
  const Case cases[] = {
      {7, 7, 7, 7, {}},
      {7, 7, 8, 7, {{7, 7}}},
      {10, 5, 14, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}}},
      {14, 5, 10, 5, {{11, 5}, {12, 5}, {13, 5}, {14, 5}}},
      // The shorter axis is the floor of the fixed-point position: going up, the first step
      // of -1/2 pixel already lands on the row above.
      {2, 6, 6, 4, {{5, 4}, {3, 5}, {4, 5}, {2, 6}}},
      {2, 4, 6, 6, {{2, 4}, {3, 4}, {4, 5}, {5, 5}}},
  };
  for (const Case& c : cases) {
    tp::Make(20, 12);
    DrawLine(c.x0, c.y0, c.x1, c.y1, 9, kBlendReplace);
    EXPECT_EQ(LitPixels(), c.lit) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(DrawLine, CrossingTheBorderLightsOnlyTheDrawableArea) {
  tp::Make(20, 12);
  DrawLine(-5, 3, 30, 3, 9, kBlendReplace);    // across the whole width
  DrawLine(4, -5, 4, 30, 9, kBlendReplace);    // across the whole height
  DrawLine(-3, -3, 25, 25, 9, kBlendReplace);  // corner to corner and beyond
  EXPECT_TRUE(tp::BorderUntouched());
  for (int x = 1; x <= 18; ++x) EXPECT_EQ(tp::At(x, 3), 9) << x;
  for (int y = 1; y <= 10; ++y) EXPECT_EQ(tp::At(4, y), 9) << y;
  for (int d = 1; d <= 10; ++d) EXPECT_EQ(tp::At(d, d), 9) << d;
}

// Every segment that 32-bit stepping can take without overflow lights exactly its pixels, on
// pictures large and tiny, whether it lies inside, crosses the border or misses the picture.
TEST(DrawLine, MatchesThe32BitSteppingWhereverThatIsExact) {
  std::mt19937 random(12345);
  const int sizes[][2] = {{64, 48}, {3, 3}, {1, 1}, {2, 9}};
  for (const auto& size : sizes) {
    tp::Make(size[0], size[1]);
    for (int i = 0; i < 1500; ++i) {
      const int spread = i % 3 == 0 ? 16000 : 120;
      std::uniform_int_distribution<int> coordinate(-spread, spread);
      const int x0 = coordinate(random), y0 = coordinate(random);
      const int x1 = coordinate(random), y1 = coordinate(random);
      tp::Fill(0);
      DrawLine(x0, y0, x1, y1, 200, kBlendReplace);
      ASSERT_EQ(tp::Pixels(), LiteralLine(x0, y0, x1, y1, 200))
          << size[0] << "x" << size[1] << ": " << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
  }
}

TEST(DrawLine, SegmentsOfAnyLengthFollowTheSameRuleWithoutWrapping) {
  tp::Make(64, 48);
  std::mt19937 random(777);
  std::uniform_int_distribution<int32_t> anyInt(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> near(-40, 100);
  const int32_t fixed[][4] = {
      {INT32_MIN, 5, INT32_MAX, 5},
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
      {-40000, 20, 40000, 30},
      {30, -100000, 10, 100000},
      {32, 24, INT32_MIN, INT32_MAX},
      {-32768, 0, 32767, 47},
      {5, 5, 5, INT32_MAX},
  };
  for (const auto& s : fixed) {
    tp::Fill(0);
    DrawLine(s[0], s[1], s[2], s[3], 77, kBlendReplace);
    EXPECT_EQ(tp::Pixels(), UnboundedLine(s[0], s[1], s[2], s[3], 77))
        << s[0] << "," << s[1] << " -> " << s[2] << "," << s[3];
  }
  for (int i = 0; i < 3000; ++i) {
    // One end near or in the picture and the other anywhere, so that many of them cross it.
    const int32_t x0 = near(random), y0 = near(random);
    const int32_t x1 = i % 2 ? anyInt(random) : anyInt(random) / 65536;
    const int32_t y1 = anyInt(random) / (1 << (i % 17));
    tp::Fill(0);
    DrawLine(x0, y0, x1, y1, 77, kBlendReplace);
    ASSERT_EQ(tp::Pixels(), UnboundedLine(x0, y0, x1, y1, 77))
        << x0 << "," << y0 << " -> " << x1 << "," << y1;
  }
  // The rule of the reference is the literal stepping wherever that is exact.
  EXPECT_EQ(UnboundedLine(-300, 7, 500, 40, 1), LiteralLine(-300, 7, 500, 40, 1));
}

TEST(Blend, CombinesByTheTable) {
  struct Case {
    int32_t blend, before, value, after;
  };
  const Case cases[] = {
      {kBlendSaturatingAdd, 100, 200, 255},
      {kBlendSaturatingAdd, 100, 155, 255},
      {kBlendSaturatingAdd, 100, 154, 254},
      {kBlendMaximum, 100, 50, 100},
      {kBlendMaximum, 50, 100, 100},
      {kBlendReplace, 100, 50, 50},
      {kBlendReplace, 100, 0, 0},
      {3, 100, 50, 50},
      {-1, 100, 50, 50},
      {INT32_MAX, 100, 50, 50},
  };
  for (const Case& c : cases) {
    tp::Make(5, 5);
    tp::At(2, 2) = static_cast<uint8_t>(c.before);
    PlotPixel(2, 2, c.value, c.blend);
    EXPECT_EQ(tp::At(2, 2), c.after)
        << "blend " << c.blend << ": " << c.value << " onto " << c.before;
  }
}

TEST(Blend, UseBlendTypeNumbers) {
  struct Case {
    double number;
    int32_t blend;
  };
  const Case cases[] = {
      {0, kBlendReplace},          {0.49, kBlendReplace}, {0.5, kBlendSaturatingAdd},
      {1.49, kBlendSaturatingAdd}, {1.5, kBlendMaximum},  {7, kBlendMaximum},
      {-3, kBlendReplace},         {NAN, kBlendReplace},  {INFINITY, kBlendMaximum},
      {-INFINITY, kBlendReplace},
  };
  for (const Case& c : cases) EXPECT_EQ(BlendTypeFromNumber(c.number), c.blend) << c.number;
}

TEST(PlotPixel, SkipsTheOutermostRowsAndColumns) {
  tp::Make(6, 5);
  for (int y = -2; y < 8; ++y)
    for (int x = -2; x < 9; ++x) PlotPixel(x, y, 1, kBlendSaturatingAdd);
  PlotPixel(INT32_MIN, INT32_MAX, 1, kBlendReplace);
  EXPECT_TRUE(tp::BorderUntouched());
  EXPECT_EQ(tp::CountLit(), 4 * 3);
}

// Nothing is drawn into a picture that does not match the frame geometry, or into none.
TEST(Primitives, DrawNothingWithoutAMatchingPicture) {
  tp::Make(16, 16);
  RecordFrameGeometry(nullptr, 32, 16, 32, nullptr, 1000000);  // geometry moved on, buffers not
  UpdateRowTable();
  PlotPixel(3, 3, 9, kBlendReplace);
  DrawLine(1, 1, 15, 15, 9, kBlendReplace);
  DrawParticleShape(8, 8, 0, 0, 2048, 2048, 9, 0, kBlendReplace);
  RecordFrameGeometry(nullptr, 16, 16, 16, nullptr, 1000000);
  UpdateRowTable();
  EXPECT_EQ(tp::CountLit(), 0);
  intensityBuffers.front = nullptr;
  PlotPixel(3, 3, 9, kBlendReplace);
  DrawLine(1, 1, 15, 15, 9, kBlendReplace);
  DrawParticleShape(8, 8, 0, 0, 2048, 2048, 9, 0, kBlendReplace);
}

TEST(DrawParticleShape, DiscsOfEqualSizesLightTheTabledCounts) {
  const int cases[][2] = {{1, 1},  {2, 5},  {3, 9},   {4, 9},  {5, 13},
                          {6, 21}, {8, 21}, {10, 29}, {16, 45}};
  for (const auto& c : cases) {
    tp::Make(40, 40);
    DrawParticleShape(20, 20, 0, 0, c[0] * 256, c[0] * 256, 200, 0, kBlendReplace);
    EXPECT_EQ(tp::CountLit(), c[1]) << "size " << c[0];
    EXPECT_EQ(tp::At(20, 20), 200) << "size " << c[0];
  }
}

TEST(DrawParticleShape, SubPixelSizesDimAndTooSmallDrawsNothing) {
  tp::Make(9, 9);
  DrawParticleShape(4, 4, 0, 0, 128, 128, 255, 0, kBlendReplace);
  EXPECT_EQ(tp::CountLit(), 1);
  EXPECT_EQ(tp::At(4, 4), 63);  // 255 -> 127 -> 63
  tp::Make(9, 9);
  DrawParticleShape(4, 4, 0, 0, 128, 512, 255, 0, kBlendReplace);
  EXPECT_EQ(tp::At(4, 4), 127);  // only the vertical fraction dims
  for (const int32_t rowSize : {15, 0, -256, INT32_MIN}) {
    tp::Make(9, 9);
    DrawParticleShape(4, 4, 0, 0, rowSize, 4096, 255, 0, kBlendReplace);
    DrawParticleShape(4, 4, 0, 0, 4096, rowSize, 255, 1, kBlendReplace);
    EXPECT_EQ(tp::CountLit(), 0) << rowSize;
  }
}

TEST(DrawParticleShape, ThreeHighTwoWideLightsACross) {
  tp::Make(9, 9);
  DrawParticleShape(4, 4, 0, 0, 768, 512, 255, 0, kBlendReplace);
  EXPECT_EQ(LitPixels(), (Points{{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}}));
}

TEST(DrawParticleShape, StyleTwoDrawsTheLineWhateverTheSizes) {
  tp::Make(20, 12);
  DrawParticleShape(10, 5, 14, 5, 0, 3, 9, kParticleLineStyle, kBlendReplace);
  EXPECT_EQ(LitPixels(), (Points{{10, 5}, {11, 5}, {12, 5}, {13, 5}}));
}

// The per-row runs light exactly what walking the whole box does, also where the disc is cut by
// the border or lies outside the picture.
TEST(DrawParticleShape, MatchesTheBoxWalk) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int32_t> size(0, 40 * 256);
  std::uniform_int_distribution<int32_t> centre(-30, 60);
  const int sizes[][2] = {{32, 24}, {3, 3}, {1, 1}};
  for (const auto& s : sizes) {
    tp::Make(s[0], s[1]);
    for (int i = 0; i < 2000; ++i) {
      const int32_t x0 = centre(random), y0 = centre(random);
      const int32_t rowSize = i % 5 == 0 ? size(random) / 40 : size(random);
      const int32_t colSize = i % 7 == 0 ? size(random) / 40 : size(random);
      tp::Fill(0);
      DrawParticleShape(x0, y0, 0, 0, rowSize, colSize, 255, 0, kBlendReplace);
      ASSERT_EQ(tp::Pixels(), LiteralDisc(x0, y0, rowSize, colSize, 255))
          << s[0] << "x" << s[1] << " at " << x0 << "," << y0 << " size " << rowSize << ","
          << colSize;
    }
  }
}

// Enormous discs and far-off centres finish at once and stay inside the drawable area. The
// disc's radius is only the square root of the mean extent, so a disc of INT32_MAX / 256 pixels
// reaches 2896 pixels from its centre and no further.
TEST(DrawParticleShape, HugeSizesAndPositionsStayInside) {
  tp::Make(64, 48);
  DrawParticleShape(32, 24, 0, 0, INT32_MAX, INT32_MAX, 255, 0, kBlendSaturatingAdd);
  EXPECT_TRUE(tp::BorderUntouched());
  EXPECT_EQ(tp::CountLit(), 62 * 46);
  tp::Make(64, 48);
  DrawParticleShape(INT32_MAX, INT32_MIN, 0, 0, INT32_MAX, INT32_MAX, 255, 0, kBlendReplace);
  DrawParticleShape(2959, 24, 0, 0, INT32_MAX, INT32_MAX, 255, 0, kBlendReplace);
  EXPECT_EQ(tp::CountLit(), 0);
  DrawParticleShape(2958, 24, 0, 0, INT32_MAX, INT32_MAX, 255, 0, kBlendReplace);
  EXPECT_TRUE(tp::BorderUntouched());
  EXPECT_GT(tp::CountLit(), 0);
  // Either side of the largest disc walked in 32 bits (2^14 pixels): both cover the picture.
  for (const int32_t size : {16384 * 256, 16385 * 256}) {
    tp::Make(64, 48);
    DrawParticleShape(32, 24, 0, 0, size, size, 255, 0, kBlendReplace);
    EXPECT_EQ(tp::CountLit(), 62 * 46) << size;
  }
}

}  // namespace
