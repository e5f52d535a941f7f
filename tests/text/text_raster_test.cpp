// The POSIX text rasteriser: fonts by name and size, lines drawn without anti-aliasing where their
// alignment puts them, and the failures it has to survive.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/posix/text_raster_posix.h"
#include "platform/text_raster.h"
#include "tests/text/text_test_support.h"

namespace {

using text_test::InkBox;
using text_test::InkOf;

constexpr uint32_t kWhite = 0xFFFFFF;

// The raster's pixels as a mask (1 where the pixel is not black) and a check that every pixel is
// black or exactly one of the allowed colours.
struct Readback {
  std::vector<uint8_t> mask;
  bool onlyAllowedColours = true;
};
Readback Read(const TextRaster* raster, int32_t width, int32_t height,
              std::vector<uint32_t> allowed = {kWhite}) {
  Readback result;
  result.mask.resize(static_cast<size_t>(width) * height);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t pixel = PlatformReadTextPixel(raster, c, r);
      result.mask[static_cast<size_t>(r) * width + c] = pixel != 0;
      if (pixel != 0 && std::find(allowed.begin(), allowed.end(), pixel) == allowed.end())
        result.onlyAllowedColours = false;
    }
  return result;
}

// A raster and a font that the test gives back whatever happens.
struct Drawing {
  TextRaster* raster = nullptr;
  TextFont* font = nullptr;
  int32_t width, height;
  Drawing(int32_t w, int32_t h, int32_t pixelHeight, int32_t weight = 700,
          const char* face = "verdana")
      : raster(PlatformCreateTextRaster(w, h)),
        font(PlatformCreateTextFont(face, pixelHeight, weight)),
        width(w),
        height(h) {}
  ~Drawing() {
    PlatformReleaseTextFont(font);
    PlatformReleaseTextRaster(raster);
  }
  InkBox Draw(int32_t x, int32_t y, const char* text, int32_t align) {
    EXPECT_TRUE(PlatformDrawTextLine(raster, font, x, y, text, kWhite, align));
    Readback back = Read(raster, width, height);
    EXPECT_TRUE(back.onlyAllowedColours) << "anti-aliased pixels in " << text;
    return InkOf(back.mask.data(), width, height);
  }
};

TEST(TextRaster, PointsBecomePixelsAtTheScreenResolution) {
  EXPECT_EQ(PlatformScreenDpiY(), 96);
  struct Case {
    int32_t points, dpi, pixels;
  };
  const Case cases[] = {{36, 96, 48}, {9, 96, 12},   {56, 96, 75},  {44, 96, 59}, {1, 96, 1},
                        {0, 96, 0},   {-9, 96, -12}, {10, 120, 17}, {2, 96, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(FontPixelHeight(c.points, c.dpi), c.pixels) << c.points << " points at " << c.dpi;
  EXPECT_EQ(FontPixelHeight(INT32_MAX, 96), INT32_MAX);
}

// The pixel height is that of the characters: a capital with a descender ("Hg") spans nearly the
// whole em, where a line cell of that height would leave it a good fifth shorter.
TEST(TextRaster, CharacterHeightIsTheEmNotTheLineCell) {
  for (int32_t points : {36, 9}) {
    const int32_t pixels = FontPixelHeight(points, PlatformScreenDpiY());
    Drawing d(400, 200, pixels);
    ASSERT_NE(d.font, nullptr);
    const InkBox ink = d.Draw(10, 10, "Hg", kTextAlignLeft);
    ASSERT_FALSE(ink.empty);
    EXPECT_GE(ink.Height(), pixels * 85 / 100) << points << " points";
    EXPECT_LE(ink.Height(), pixels + 1) << points << " points";
  }
}

TEST(TextRaster, LinesLieWhereTheirAlignmentPutsThem) {
  const int32_t pixels = 48;
  Drawing d(640, 200, pixels);
  ASSERT_NE(d.font, nullptr);
  const InkBox left = d.Draw(5, 20, "Ravlo", kTextAlignLeft);
  ASSERT_FALSE(left.empty);
  EXPECT_GE(left.left, 5);
  EXPECT_LE(left.left, 5 + pixels / 6);
  EXPECT_GE(left.top, 20);  // y is the top of the line, so the ink starts at or below it
  EXPECT_LE(left.top, 20 + pixels / 2);

  Drawing centred(640, 200, pixels);
  const InkBox mid = centred.Draw(320, 20, "Ravlo", kTextAlignCentre);
  ASSERT_FALSE(mid.empty);
  EXPECT_NEAR((mid.left + mid.right) / 2.0, 320.0, pixels / 8.0);
  EXPECT_EQ(mid.top, left.top);
  EXPECT_EQ(mid.Width(), left.Width());
}

// Only glyph pixels change: a second line leaves every pixel of the first that it does not cover
// as it was, in its own colour.
TEST(TextRaster, BackgroundIsTransparent) {
  Drawing d(300, 60, 24);
  ASSERT_NE(d.font, nullptr);
  ASSERT_TRUE(PlatformDrawTextLine(d.raster, d.font, 0, 0, "OOOO", 0xFF0000, kTextAlignLeft));
  std::vector<uint32_t> before;
  for (int32_t r = 0; r < d.height; ++r)
    for (int32_t c = 0; c < d.width; ++c) before.push_back(PlatformReadTextPixel(d.raster, c, r));
  ASSERT_TRUE(PlatformDrawTextLine(d.raster, d.font, 10, 6, "IIII", kWhite, kTextAlignLeft));
  int32_t keptRed = 0, newWhite = 0, changedOtherwise = 0;
  for (int32_t r = 0; r < d.height; ++r)
    for (int32_t c = 0; c < d.width; ++c) {
      const uint32_t now = PlatformReadTextPixel(d.raster, c, r);
      const uint32_t was = before[static_cast<size_t>(r) * d.width + c];
      if (now == was)
        keptRed += was == 0xFF0000;
      else if (now == kWhite)
        ++newWhite;
      else
        ++changedOtherwise;
    }
  EXPECT_GT(keptRed, 0);
  EXPECT_GT(newWhite, 0);
  EXPECT_EQ(changedOtherwise, 0);
}

// A line longer than the raster is cut at its edge; nothing is written outside it.
TEST(TextRaster, LongLinesAreCutAtTheEdge) {
  Drawing d(40, 20, 16);
  ASSERT_NE(d.font, nullptr);
  const std::string line(5000, 'W');
  const InkBox ink = d.Draw(-7, -3, line.c_str(), kTextAlignLeft);
  EXPECT_EQ(ink.left, 0);
  EXPECT_EQ(ink.top, 0);
  EXPECT_EQ(ink.right, 40);
  EXPECT_EQ(PlatformReadTextPixel(d.raster, 40, 0), 0u);
  EXPECT_EQ(PlatformReadTextPixel(d.raster, 0, 20), 0u);
  EXPECT_EQ(PlatformReadTextPixel(d.raster, -1, 0), 0u);
  Drawing centred(40, 20, 16);
  EXPECT_EQ(centred.Draw(20, 0, line.c_str(), kTextAlignCentre).Width(), 40);
}

// "verdana" at weight 700 resolves to a bold sans-serif face: more ink than the regular weight.
TEST(TextRaster, BoldWeightGivesABoldFace) {
  auto inkArea = [](int32_t weight) {
    Drawing d(600, 80, 40, weight);
    EXPECT_NE(d.font, nullptr);
    d.Draw(0, 0, "Bold sans", kTextAlignLeft);
    const Readback back = Read(d.raster, d.width, d.height);
    return std::count(back.mask.begin(), back.mask.end(), 1);
  };
  EXPECT_GT(inkArea(700), inkArea(400) * 11 / 10);
}

// Texts are 8-bit: UTF-8 where the bytes form it, else the target's code page, so a host that
// sends "é" either way gets the same glyph.
TEST(TextRaster, EightBitTextsReadAsUtf8OrCodePage) {
  Drawing utf8(200, 60, 32);
  Drawing codePage(200, 60, 32);
  utf8.Draw(0, 0, "caf\xC3\xA9", kTextAlignLeft);
  codePage.Draw(0, 0, "caf\xE9", kTextAlignLeft);
  EXPECT_EQ(Read(utf8.raster, 200, 60).mask, Read(codePage.raster, 200, 60).mask);
}

TEST(TextRaster, FailuresGiveNoRasterOrFontAndNothingDrawn) {
  EXPECT_EQ(PlatformCreateTextRaster(0, 10), nullptr);
  EXPECT_EQ(PlatformCreateTextRaster(10, -1), nullptr);
  EXPECT_EQ(PlatformCreateTextFont("verdana", 0, 700), nullptr);
  EXPECT_EQ(PlatformCreateTextFont("verdana", -12, 700), nullptr);
  Drawing d(50, 50, 12);
  EXPECT_FALSE(PlatformDrawTextLine(nullptr, d.font, 0, 0, "x", kWhite, kTextAlignLeft));
  EXPECT_FALSE(PlatformDrawTextLine(d.raster, nullptr, 0, 0, "x", kWhite, kTextAlignLeft));
  EXPECT_TRUE(PlatformDrawTextLine(d.raster, d.font, 0, 0, "", kWhite, kTextAlignLeft));
  EXPECT_EQ(PlatformReadTextPixel(nullptr, 0, 0), 0u);
  PlatformReleaseTextFont(nullptr);
  PlatformReleaseTextRaster(nullptr);

  // A face the machine lacks falls back to the sans-serif family.
  Drawing missing(200, 60, 24, 700, "No Such Face Anywhere");
  ASSERT_NE(missing.font, nullptr);
  EXPECT_FALSE(missing.Draw(0, 0, "text", kTextAlignLeft).empty);

  // A font library that will not start gives no fonts; those made before keep working.
  Drawing before(200, 60, 24);
  PlatformPosixFailFontLibraryStart(true);
  TextFont* font = PlatformCreateTextFont("verdana", 24, 700);
  PlatformPosixFailFontLibraryStart(false);
  EXPECT_EQ(font, nullptr);
  EXPECT_FALSE(before.Draw(0, 0, "text", kTextAlignLeft).empty);
}

}  // namespace
