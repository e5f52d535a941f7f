// The start-up splash: a cleared picture with the product name and the credit line in its middle.
#include <gtest/gtest.h>

#include "tests/text/text_test_support.h"

namespace {

using text_test::FrontTrailingGuardClear;
using text_test::InkOf;
using text_test::MaskOf;
using text_test::PictureBytesWith;
using text_test::ReferenceMask;
using text_test::TextTest;

using SplashTest = TextTest;

void FillFront(uint8_t value) {
  const IntensityBuffers& b = intensityBuffers;
  std::fill(b.front, b.front + static_cast<size_t>(b.bufferWidth) * b.bufferHeight, value);
}

// 640 x 480: u is 60, so "Ravlo" at 90 points centred on x 320 with its top at y 120, and the
// credit line at 54 points centred on x 320 with its top at y 240.
TEST_F(SplashTest, NameAndCreditSitInTheMiddle) {
  frame.Open(640, 480, 100);
  FillFront(7);
  DrawSplash();
  const std::vector<uint8_t> splash = MaskOf(kSplashSlot);
  EXPECT_EQ(splash, ReferenceMask(kTitleSlot, 640, 480,
                                  {{90, 320, 120, "Ravlo", kTextAlignCentre},
                                   {54, 320, 240, kSplashCredit, kTextAlignCentre}}));
  // The credit line fits across the picture rather than being cut at its edges.
  const text_test::InkBox ink = InkOf(splash.data(), 640, 480);
  EXPECT_GT(ink.left, 0);
  EXPECT_LT(ink.right, 640);
  // The picture is cleared and holds exactly the mask at 255.
  const IntensityBuffers& b = intensityBuffers;
  int64_t mismatches = 0;
  for (size_t i = 0; i < splash.size(); ++i) mismatches += b.front[i] != (splash[i] != 0 ? 255 : 0);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(PictureBytesWith(255), 0);
}

// Drawn once per frame size: later frames stamp the same mask without drawing again.
TEST_F(SplashTest, LaterFramesReuseTheMask) {
  frame.Open(640, 480, 100);
  DrawSplash();
  const TextRaster* raster = textState.surfaces[kSplashSlot].raster;
  const std::vector<uint8_t> first = MaskOf(kSplashSlot);
  FillFront(3);
  DrawSplash();
  EXPECT_EQ(textState.surfaces[kSplashSlot].raster, raster);
  EXPECT_EQ(MaskOf(kSplashSlot), first);
  EXPECT_EQ(PictureBytesWith(3), 0);
  frame.Open(640, 400, 100);  // a new size draws again
  DrawSplash();
  EXPECT_EQ(textState.surfaces[kSplashSlot].height, 400);
}

// A letterboxed picture is shorter than the mask: the stamp stays inside the picture. A tiny one
// asks for fonts of 0 points and shows a cleared picture.
TEST_F(SplashTest, ShortAndTinyPictures) {
  frame.Open(640, 480, 20);  // picture of 128 rows
  DrawSplash();
  EXPECT_TRUE(FrontTrailingGuardClear());
  EXPECT_GT(PictureBytesWith(255), 0);

  frame.Open(40, 30, 17);  // picture of 6 rows: u is 0
  FillFront(9);
  DrawSplash();
  EXPECT_EQ(PictureBytesWith(0), 40 * 6);
  EXPECT_TRUE(InkOf(MaskOf(kSplashSlot).data(), 40, 30).empty);
}

}  // namespace

namespace {

// Through the frame driver: the buffer that receives the splash is swapped away at once, so the
// first frame shows none of it and the second shows all of it.
TEST_F(SplashTest, TheFirstSplashFrameShowsNoTextTheSecondDoes) {
  settings.letterBoxPercent = 100;
  std::vector<uint32_t> pixels(640 * 480);
  AudioFrame audio{};
  ModuleRecord* record = QueryModule();
  record->RenderFrame(pixels.data(), 640, 480, 640, &audio);
  const std::vector<uint8_t> splash = MaskOf(kSplashSlot);
  ASSERT_FALSE(InkOf(splash.data(), 640, 480).empty);
  auto splashBytesInFront = [&splash]() {
    int64_t count = 0;
    for (size_t i = 0; i < splash.size(); ++i)
      count += splash[i] != 0 && intensityBuffers.front[i] == 255;
    return count;
  };
  const int64_t inMask =
      std::count_if(splash.begin(), splash.end(), [](uint8_t b) { return b != 0; });
  EXPECT_LT(splashBytesInFront(), inMask / 10);
  record->RenderFrame(pixels.data(), 640, 480, 640, &audio);
  EXPECT_EQ(splashBytesInFront(), inMask);
}

}  // namespace
