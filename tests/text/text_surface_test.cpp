// The text surfaces: when a slot is drawn again, what its mask holds, and where the stamps write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/text_raster_posix.h"
#include "tests/text/text_test_support.h"

namespace {

using text_test::InkOf;
using text_test::Line;
using text_test::MaskOf;
using text_test::ReferenceMask;
using text_test::TextTest;

using TextSurfaceTest = TextTest;

TEST_F(TextSurfaceTest, PreparationRedrawsOnANewSizeOrWhenInvalidated) {
  for (int slot = 0; slot < kTextSurfaceCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(PrepareTextSurface(640, 480, slot), 1);  // first preparation
    EXPECT_EQ(PrepareTextSurface(640, 480, slot), 0);
    InvalidateTextSurface(slot);
    EXPECT_EQ(PrepareTextSurface(640, 480, slot), 1);
    EXPECT_EQ(PrepareTextSurface(640, 480, slot), 0);  // exactly once
    EXPECT_EQ(PrepareTextSurface(640, 400, slot), 1);  // the height alone changed
    EXPECT_EQ(PrepareTextSurface(640, 400, slot), 0);
    EXPECT_EQ(PrepareTextSurface(320, 400, slot), 1);
    EXPECT_EQ(textState.surfaces[slot].width, 320);
    EXPECT_EQ(textState.surfaces[slot].height, 400);
  }
}

// A reused mask is left exactly as it was captured: nothing is rendered on a preparation that
// returns 0.
TEST_F(TextSurfaceTest, AReusedMaskKeepsItsText) {
  ASSERT_EQ(PrepareTextSurface(200, 100, kTitleSlot), 1);
  SetSurfaceFont(kTitleSlot, kOverlayFace, 20, kOverlayWeight);
  ASSERT_EQ(DrawSurfaceText(kTitleSlot, 5, 5, "Kept", kTextAlignLeft), 1);
  CaptureTextMask(kTitleSlot);
  const std::vector<uint8_t> captured = MaskOf(kTitleSlot);
  EXPECT_FALSE(InkOf(captured.data(), 200, 100).empty);
  ASSERT_EQ(PrepareTextSurface(200, 100, kTitleSlot), 0);
  EXPECT_EQ(MaskOf(kTitleSlot), captured);
}

TEST_F(TextSurfaceTest, CapturedMaskIsFullOrEmpty) {
  const std::vector<uint8_t> mask = ReferenceMask(kSplashSlot, 300, 80, {{30, 0, 0, "Mask"}});
  int32_t set = 0;
  for (uint8_t byte : mask) {
    EXPECT_TRUE(byte == 0 || byte == 255);
    set += byte == 255;
  }
  EXPECT_GT(set, 0);
}

TEST_F(TextSurfaceTest, UnderscoresAreDrawnAsBlanks) {
  const std::vector<uint8_t> underscored =
      ReferenceMask(kTitleSlot, 640, 100, {{36, 5, 5, "Deep_Blue_Sea"}});
  const std::vector<uint8_t> blanks =
      ReferenceMask(kSplashSlot, 640, 100, {{36, 5, 5, "Deep Blue Sea"}});
  EXPECT_FALSE(InkOf(underscored.data(), 640, 100).empty);
  EXPECT_EQ(underscored, blanks);
}

// Lines are cut to 1023 characters before they are drawn; a longer text draws the same.
TEST_F(TextSurfaceTest, OverlongTextsAreCutNotOverrun) {
  const std::string cut(1023, 'i');
  const std::string overlong = cut + std::string(9000, 'W');
  const int32_t width = 20000;  // wide enough that a W past the cut would show
  EXPECT_EQ(ReferenceMask(kTitleSlot, width, 12, {{6, 0, 0, overlong}}),
            ReferenceMask(kSplashSlot, width, 12, {{6, 0, 0, cut}}));
}

// Sets the mask of `slot` (prepared at width x height) from rows of '#' (255), 'o' (128), '+' (1)
// and '.' (0).
void PaintMask(int slot, int32_t width, int32_t height, const std::vector<std::string>& rows) {
  InvalidateTextSurface(slot);
  ASSERT_EQ(PrepareTextSurface(width, height, slot), 1);
  uint8_t* mask = textState.surfaces[slot].mask;
  std::fill(mask, mask + static_cast<size_t>(width) * height, 0);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      mask[r * width + c] = rows[r][c] == '#' ? 255 : rows[r][c] == 'o' ? 128 : rows[r][c] == '+';
  FindMaskInk(slot);
}

TEST_F(TextSurfaceTest, FrameStampPutsMaskRowZeroOnTheOffsetRow) {
  const int32_t width = 8, height = 100, pitch = 10;
  PaintMask(kTitleSlot, width, height, {"#.#.....", ".......#"});
  std::vector<uint32_t> host(static_cast<size_t>(pitch) * height, 7u);
  StampMaskToFrame(kTitleSlot, host.data(), width, height, pitch, 80, 0xFF00FF);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < pitch; ++c) {
      const bool set = (r == 80 && (c == 0 || c == 2)) || (r == 81 && c == 7);
      EXPECT_EQ(host[static_cast<size_t>(r) * pitch + c], set ? 0xFF00FFu : 7u) << r << "," << c;
    }
}

// Mask rows that would land at or below the frame's last row are left out, whatever the offset.
TEST_F(TextSurfaceTest, FrameStampIsClippedToTheFrame) {
  const int32_t width = 4, height = 10, pitch = 4;
  std::vector<std::string> full(height, "####");
  PaintMask(kScriptNamesSlot, width, height, full);
  for (int32_t offset : {0, 3, 9, 10, 500, -4}) {
    SCOPED_TRACE(offset);
    std::vector<uint32_t> host(static_cast<size_t>(pitch) * (height + 3), 0u);  // 3 rows beyond
    StampMaskToFrame(kScriptNamesSlot, host.data(), width, height, pitch, offset, 1u);
    int32_t written = 0;
    for (size_t i = 0; i < host.size(); ++i) {
      if (i >= static_cast<size_t>(pitch) * height) {
        EXPECT_EQ(host[i], 0u) << "beyond the frame";
      }
      written += host[i] == 1u;
    }
    const int32_t rowsInside =
        std::max(0, std::min(height, height - offset) - std::max(0, -offset));
    EXPECT_EQ(written, rowsInside * width);
  }
}

// Mask rows below the picture (the bottom bar of a letterboxed frame) are left out of the buffer;
// zero mask bytes leave the picture alone.
TEST_F(TextSurfaceTest, IntensityStampIsClippedToThePicture) {
  const int32_t width = 4, frameRows = 6, pictureRows = 3;
  PaintMask(kScriptNamesSlot, width, frameRows, {"#..#", "....", ".##.", "####", "####", "####"});
  std::vector<uint8_t> picture(static_cast<size_t>(width) * (pictureRows + 2), 9);  // 2 rows beyond
  StampMaskToIntensity(kScriptNamesSlot, picture.data(), width, pictureRows, 255);
  const std::vector<uint8_t> expected = {255, 9, 9, 255, 9, 9, 9, 9, 9, 255,
                                         255, 9, 9, 9,   9, 9, 9, 9, 9, 9};
  EXPECT_EQ(picture, expected);
}

// The stamps as their definition reads, over the whole mask: every set byte of the rows and
// columns the mask shares with the picture (or, shifted by the offset, with the frame).
std::vector<uint8_t> IntensityReference(int slot, std::vector<uint8_t> picture, int32_t bufferWidth,
                                        int32_t bufferRows, uint8_t value) {
  const TextSurface& s = textState.surfaces[slot];
  for (int32_t r = 0; r < std::min(s.height, bufferRows); ++r)
    for (int32_t c = 0; c < std::min(s.width, bufferWidth); ++c)
      if (s.mask[static_cast<size_t>(r) * s.width + c] != 0)
        picture[static_cast<size_t>(r) * bufferWidth + c] = value;
  return picture;
}

std::vector<uint32_t> FrameReference(int slot, std::vector<uint32_t> frame, int32_t frameWidth,
                                     int32_t frameHeight, int32_t rowOffset, uint32_t colour) {
  const TextSurface& s = textState.surfaces[slot];
  for (int32_t r = 0; r < s.height; ++r)
    for (int32_t c = 0; c < std::min(s.width, frameWidth); ++c)
      if (rowOffset + r >= 0 && rowOffset + r < frameHeight &&
          s.mask[static_cast<size_t>(r) * s.width + c] != 0)
        frame[static_cast<size_t>(rowOffset + r) * frameWidth + c] = colour;
  return frame;
}

// The stamps visit only the rows and columns that hold ink and leave the bytes a pass over the
// whole mask leaves: ink on each edge of the mask, below a letterboxed picture's last row, beyond
// a narrower picture's last column, partial mask bytes, and none at all.
TEST_F(TextSurfaceTest, StampsOfTheInkLeaveWhatTheWholeMaskLeaves) {
  struct Case {
    const char* what;
    int32_t width, height;
    std::vector<std::string> rows;
    int32_t bufferWidth, bufferRows;
  };
  const std::string wide = std::string(70, '.') + "#+o" + std::string(60, '.') + "#";
  const std::vector<Case> cases = {
      {"every corner", 5, 4, {"#...#", ".....", ".....", "#...#"}, 5, 4},
      {"top and left edges", 6, 5, {"###...", "#.....", "#....."}, 6, 5},
      {"bottom and right edges", 6, 5, {"......", "......", "......", ".....#", "..####"}, 6, 5},
      {"below the picture", 4, 6, {"....", "..#.", "....", "....", "####", "#..#"}, 4, 3},
      {"the last picture row", 4, 6, {"....", "....", ".o.#", "####"}, 4, 3},
      {"beyond a narrower picture", 8, 3, {"......##", "..#....#", "########"}, 5, 3},
      {"partial bytes across groups", 134, 4, {"", wide, "", wide}, 134, 4},
      {"no ink", 40, 3, {"", "", ""}, 40, 3},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    PaintMask(kTitleSlot, t.width, t.height, t.rows);
    const TextSurface& s = textState.surfaces[kTitleSlot];
    const text_test::InkBox ink = InkOf(s.mask, t.width, t.height);
    EXPECT_EQ(std::vector<int32_t>({s.inkLeft, s.inkTop, s.inkRight, s.inkBottom}),
              ink.empty ? std::vector<int32_t>({0, 0, 0, 0})
                        : std::vector<int32_t>({ink.left, ink.top, ink.right, ink.bottom}));
    // The picture's rows with a spare one after them, which nothing may reach.
    std::vector<uint8_t> picture(static_cast<size_t>(t.bufferWidth) * (t.bufferRows + 1));
    for (size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<uint8_t>(k % 7);
    const std::vector<uint8_t> expected =
        IntensityReference(kTitleSlot, picture, t.bufferWidth, t.bufferRows, 200);
    for (StampKernel kernel : {StampKernel::Portable, StampKernel::Fastest}) {
      std::vector<uint8_t> stamped = picture;
      StampMaskToIntensity(kTitleSlot, stamped.data(), t.bufferWidth, t.bufferRows, 200, kernel);
      EXPECT_EQ(stamped, expected);
    }
    for (int32_t offset : {0, 2, -1}) {
      SCOPED_TRACE(offset);
      const std::vector<uint32_t> host(static_cast<size_t>(t.bufferWidth) * t.bufferRows, 3u);
      const std::vector<uint32_t> expectedHost =
          FrameReference(kTitleSlot, host, t.bufferWidth, t.bufferRows, offset, 0xABCDEF);
      for (StampKernel kernel : {StampKernel::Portable, StampKernel::Fastest}) {
        std::vector<uint32_t> stamped = host;
        StampMaskToFrame(kTitleSlot, stamped.data(), t.bufferWidth, t.bufferRows, t.bufferWidth,
                         offset, 0xABCDEF, kernel);
        EXPECT_EQ(stamped, expectedHost);
      }
    }
  }
}

// A slot drawn again finds its ink again: a shorter line elsewhere gives a smaller box, a new size
// an empty one until the next capture, and the stamps follow the new mask.
TEST_F(TextSurfaceTest, ARedrawnSlotFindsItsInkAgain) {
  const int32_t width = 320, height = 120;
  ReferenceMask(kSplashSlot, width, height, {{24, 5, 5, "A long first line of text"}});
  ReferenceMask(kSplashSlot, width, height, {{12, 200, 80, "short"}});
  const TextSurface& s = textState.surfaces[kSplashSlot];
  const text_test::InkBox ink = InkOf(s.mask, width, height);
  ASSERT_FALSE(ink.empty);
  EXPECT_GE(ink.left, 200);
  EXPECT_EQ(std::vector<int32_t>({s.inkLeft, s.inkTop, s.inkRight, s.inkBottom}),
            std::vector<int32_t>({ink.left, ink.top, ink.right, ink.bottom}));
  const std::vector<uint8_t> picture(static_cast<size_t>(width) * height, 9);
  std::vector<uint8_t> stamped = picture;
  StampMaskToIntensity(kSplashSlot, stamped.data(), width, height, 255);
  EXPECT_EQ(stamped, IntensityReference(kSplashSlot, picture, width, height, 255));

  ASSERT_EQ(PrepareTextSurface(width, height + 1, kSplashSlot), 1);
  EXPECT_EQ(std::vector<int32_t>({s.inkLeft, s.inkTop, s.inkRight, s.inkBottom}),
            std::vector<int32_t>({0, 0, 0, 0}));
}

// Tiny pictures ask for 0 points; a slot of no size has no mask; a font library that will not
// start gives no font. None of these crash, and they leave no text.
TEST_F(TextSurfaceTest, MissingFontsAndEmptySlotsDrawNothing) {
  ASSERT_EQ(PrepareTextSurface(100, 40, kTitleSlot), 1);
  SetSurfaceFont(kTitleSlot, kOverlayFace, 0, kOverlayWeight);
  EXPECT_EQ(DrawSurfaceText(kTitleSlot, 5, 5, "zero", kTextAlignLeft), 0);
  PlatformPosixFailFontLibraryStart(true);
  SetSurfaceFont(kTitleSlot, kOverlayFace, 12, kOverlayWeight);
  PlatformPosixFailFontLibraryStart(false);
  EXPECT_EQ(DrawSurfaceText(kTitleSlot, 5, 5, "no library", kTextAlignLeft), 0);
  CaptureTextMask(kTitleSlot);
  EXPECT_TRUE(InkOf(MaskOf(kTitleSlot).data(), 100, 40).empty);

  SetSurfaceFont(kTitleSlot, "No Such Face Anywhere", 12, kOverlayWeight);
  EXPECT_EQ(DrawSurfaceText(kTitleSlot, 5, 5, "fallback", kTextAlignLeft), 1);

  EXPECT_EQ(PrepareTextSurface(0, 0, kSplashSlot), 0);  // the size at load: nothing to draw
  EXPECT_EQ(PrepareTextSurface(0, 480, kSplashSlot), 1);
  EXPECT_EQ(textState.surfaces[kSplashSlot].mask, nullptr);
  SetSurfaceFont(kSplashSlot, kOverlayFace, 12, kOverlayWeight);
  EXPECT_EQ(DrawSurfaceText(kSplashSlot, 0, 0, "nowhere", kTextAlignLeft), 0);
  CaptureTextMask(kSplashSlot);
  uint32_t pixel = 5;
  uint8_t byte = 5;
  StampMaskToFrame(kSplashSlot, &pixel, 1, 1, 1, 0, 1);
  StampMaskToIntensity(kSplashSlot, &byte, 1, 1, 255);
  EXPECT_EQ(pixel, 5u);
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(PrepareTextSurface(10, 10, 3), 0);  // no such slot
}

}  // namespace
