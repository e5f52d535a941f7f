// The player's own scaling of a frame into a window drawn without a graphics card, and the choice
// of when it draws so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/common/picture_scaler.h"
#include "host/common/renderer_choice.h"

namespace {

std::vector<uint32_t> Scaled(const std::vector<uint32_t>& from, int width, int height, int pitch,
                             int toWidth, int toHeight) {
  PictureScaler scaler;
  FitPictureScaler(&scaler, width, height, toWidth, toHeight);
  std::vector<uint32_t> to(static_cast<size_t>(toWidth) * toHeight, 0xDEADBEEF);
  ScalePicture(&scaler, from.data(), pitch, to.data(), toWidth);
  return to;
}

// A texture's linear filtering as a graphics card computes it, in floating point: sampled at
// pixel centres, between the source pixels either side, the edge pixels held.
uint32_t Filtered(const std::vector<uint32_t>& from, int width, int height, int pitch, int toWidth,
                  int toHeight, int x, int y) {
  double sx = std::clamp((x + 0.5) * width / toWidth - 0.5, 0.0, width - 1.0);
  double sy = std::clamp((y + 0.5) * height / toHeight - 0.5, 0.0, height - 1.0);
  int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  double fx = sx - x0, fy = sy - y0;
  uint32_t p = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    auto at = [&](int cx, int cy) {
      return static_cast<double>((from[static_cast<size_t>(cy) * pitch + cx] >> shift) & 0xFF);
    };
    double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
    double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    p |= static_cast<uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
  }
  return p;
}

std::vector<uint32_t> Noise(int count, uint32_t seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(count));
  for (uint32_t& p : pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = seed >> 8;
  }
  return pixels;
}

}  // namespace

// Two source pixels black and white side by side, scaled to eight: the outer quarter of each
// holds its pixel, the middle runs through the quarters between (in 256ths: 32, 96, 160, 224).
TEST(PictureScaler, NamedPixelsOfARampScaledFourTimes) {
  const std::vector<uint32_t> from = {0x000000, 0xFFFFFF};
  const std::vector<uint32_t> to = Scaled(from, 2, 1, 2, 8, 1);
  const uint32_t expected[8] = {0x000000, 0x000000, 0x202020, 0x606060,
                                0x9F9F9F, 0xDFDFDF, 0xFFFFFF, 0xFFFFFF};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(to[static_cast<size_t>(x)], expected[x]) << "x " << x;
}

// Within one step of the floating-point filter at every pixel: up by the whole numbers the
// player's render sizes give (2, 3, 6), up and down by odd ratios whose widths leave one to three
// pixels after the groups of four, a source row longer than its width (the pitch), and one
// pixel or one row alone.
TEST(PictureScaler, MatchesTheTextureFilterWithinOneStep) {
  struct Case {
    int width, height, pitch, toWidth, toHeight;
  } const cases[] = {{64, 36, 64, 128, 72}, {64, 36, 70, 192, 108}, {32, 18, 32, 192, 108},
                     {7, 5, 7, 23, 17},     {17, 13, 20, 5, 4},     {40, 30, 40, 61, 45},
                     {1, 1, 1, 5, 3},       {9, 1, 9, 30, 2},       {3, 3, 3, 1, 1}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> from = Noise(c.pitch * c.height, 7u + c.toWidth);
    const std::vector<uint32_t> to =
        Scaled(from, c.width, c.height, c.pitch, c.toWidth, c.toHeight);
    int worst = 0;
    for (int y = 0; y < c.toHeight; ++y)
      for (int x = 0; x < c.toWidth; ++x) {
        uint32_t got = to[static_cast<size_t>(y) * c.toWidth + x];
        uint32_t want = Filtered(from, c.width, c.height, c.pitch, c.toWidth, c.toHeight, x, y);
        for (int shift = 0; shift <= 16; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xFF) -
                                           static_cast<int>((want >> shift) & 0xFF)));
      }
    EXPECT_LE(worst, 1) << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight;
  }
}

// A frame shown at its own size is shown as it is, pixel for pixel; a single colour scaled up
// stays that colour (no rounding drifts it darker).
TEST(PictureScaler, TheSameSizeIsACopyAndAFlatColourStaysFlat) {
  const std::vector<uint32_t> from = Noise(13 * 9, 3);
  EXPECT_EQ(Scaled(from, 13, 9, 13, 13, 9), from);
  for (uint32_t colour : {0xFFFFFFu, 0x010203u, 0xFF00FFu}) {
    const std::vector<uint32_t> flat(640 * 3, colour);
    const std::vector<uint32_t> to = Scaled(flat, 640, 3, 640, 3840, 18);
    EXPECT_TRUE(std::all_of(to.begin(), to.end(), [&](uint32_t p) { return p == colour; }))
        << std::hex << colour;
  }
}

// The picture keeps its shape in the window, centred, with bars on the sides that do not fill.
TEST(PictureScaler, ThePictureFitsTheWindowWithItsShapeKept) {
  struct Case {
    int width, height, windowWidth, windowHeight;
    PictureRect rect;
  } const cases[] = {
      {640, 360, 3840, 2160, {0, 0, 3840, 2160}}, {640, 480, 1920, 1080, {240, 0, 1440, 1080}},
      {640, 360, 800, 600, {0, 75, 800, 450}},    {400, 300, 1000, 700, {33, 0, 933, 700}},
      {640, 480, 640, 480, {0, 0, 640, 480}},     {8192, 1, 100, 100, {0, 49, 100, 1}},
  };
  for (const Case& c : cases) {
    PictureRect r = FitPictureIn(c.width, c.height, c.windowWidth, c.windowHeight);
    EXPECT_EQ(r.x, c.rect.x) << c.width << "x" << c.height << " in " << c.windowWidth;
    EXPECT_EQ(r.y, c.rect.y) << c.width << "x" << c.height << " in " << c.windowWidth;
    EXPECT_EQ(r.width, c.rect.width) << c.width << "x" << c.height << " in " << c.windowWidth;
    EXPECT_EQ(r.height, c.rect.height) << c.width << "x" << c.height << " in " << c.windowWidth;
  }
}

// The GLs that draw on the CPU hand the window to the player; a graphics card's keeps its
// renderer, also where its driver names LLVM, and so does a GL whose name is unknown.
TEST(RendererChoice, AGlThatDrawsOnTheCpuGivesTheWindowToThePlayer) {
  struct Case {
    const char* renderer;
    bool softwareFlag;
    const char* gl;
    bool onCpu;
  } const cases[] = {
      {"opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengles2", false, "llvmpipe (LLVM 15.0.6, 128 bits)", true},
      {"opengl", false, "softpipe", true},
      {"opengl", false, "Software Rasterizer", true},
      {"opengl", false, "Mesa X11 swrast", true},
      {"opengl", false, "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
      {"software", false, "", true},
      {"opengl", true, "", true},
      {"opengl", false, "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)", false},
      {"opengl", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"opengl", false, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"opengles2", false, "virgl", false},
      {"opengl", false, "", false},
      {"opengl", false, nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrawOnCpu(c.renderer, c.softwareFlag, c.gl), c.onCpu)
        << c.renderer << " / " << (c.gl != nullptr ? c.gl : "(none)");
}
