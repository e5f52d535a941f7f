// The flash measure on synthetic frame sequences whose flashes are known by construction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "host/common/flash_measure.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

// A picture of frame k: the colour of each pixel.
using Picture = std::function<uint32_t(long long k, int x, int y)>;

struct MeasuredRun {
  double worst[kFlashKinds];
  bool breaks;  // whether any second broke the rule
};

// Measures `seconds` of the picture at fps, width x height.
MeasuredRun MeasureRun(const Picture& picture, int fps, double seconds, int width = 64,
                       int height = 48) {
  FlashMeasure measure;
  ResetFlashMeasure(&measure, width, height);
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  MeasuredRun run{{0, 0}, false};
  for (long long k = 0; k < std::llround(seconds * fps); ++k) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) frame[static_cast<size_t>(y) * width + x] = picture(k, x, y);
    FlashFrame f = MeasureFlashFrame(&measure, frame.data(), width, static_cast<double>(k) / fps);
    run.breaks = run.breaks || f.breaks;
  }
  for (int kind = 0; kind < kFlashKinds; ++kind) run.worst[kind] = measure.history[kind].worst;
  return run;
}

// Alternates two colours, holding each for `hold` frames, over the pixels `inside` picks.
Picture Strobe(uint32_t a, uint32_t b, int hold, std::function<bool(int, int)> inside) {
  return [=](long long k, int x, int y) {
    if (!inside(x, y)) return kBlack;
    return (k / hold) % 2 == 0 ? a : b;
  };
}

bool Everywhere(int, int) { return true; }

}  // namespace

TEST(FlashMeasure, LuminanceAndRedFollowTheirDefinitions) {
  EXPECT_DOUBLE_EQ(PixelLuminance(kBlack), 0.0);
  EXPECT_NEAR(PixelLuminance(kWhite), 1.0, 1e-6);
  EXPECT_NEAR(PixelLuminance(0xFF0000), 0.2126, 1e-6);
  EXPECT_NEAR(PixelLuminance(0x00FF00), 0.7152, 1e-6);
  // sRGB 128 is 0.2158 in linear light; 10 lies on the linear part of the curve.
  EXPECT_NEAR(PixelLuminance(0x808080), 0.21586, 1e-4);
  EXPECT_NEAR(PixelLuminance(0x0A0A0A), 10 / 255.0 / 12.92, 1e-6);
  // Red counts only when saturated (red at least 0.8 of the linear sum): pure red 320, a red
  // with some green (0.82) less by the green, an orange (0.70) and white none.
  EXPECT_NEAR(PixelRed(0xFF0000), 320.0, 1e-3);
  EXPECT_NEAR(PixelRed(0xFF8000), 320 * (1 - 0.21586), 0.05);
  EXPECT_DOUBLE_EQ(PixelRed(0xFFB000), 0.0);
  EXPECT_DOUBLE_EQ(PixelRed(kWhite), 0.0);
  EXPECT_DOUBLE_EQ(PixelRed(kBlack), 0.0);
}

// Each case: the picture, its rate, and the worst flashes a second in each kind.
TEST(FlashMeasure, SyntheticSequencesGiveTheirFlashes) {
  struct Case {
    const char* name;
    Picture picture;
    int fps;
    double general, red;
    bool breaks;
  };
  auto leftShare = [](double share) { return [share](int x, int) { return x < share * 64; }; };
  const Case cases[] = {
      // Black and white on every frame at 30 fps: 30 transitions, 15 flashes a second.
      {"full frame at 30 fps", Strobe(kBlack, kWhite, 1, Everywhere), 30, 15, 0, true},
      // At 2 Hz: a transition every quarter second.
      {"full frame at 2 Hz", Strobe(kBlack, kWhite, 8, Everywhere), 32, 2, 0, false},
      // Three flashes a second is the most the rule allows; four is one too many.
      {"full frame at 3 Hz", Strobe(kBlack, kWhite, 5, Everywhere), 30, 3, 0, false},
      {"full frame at 4 Hz", Strobe(kBlack, kWhite, 3, Everywhere), 24, 4, 0, true},
      {"half frame", Strobe(kBlack, kWhite, 1, leftShare(0.5)), 30, 15, 0, true},
      {"tenth of the frame", Strobe(kBlack, kWhite, 1, leftShare(0.1)), 30, 0, 0, false},
      // A 6x6 square on a 64x48 picture: about one percent of it.
      {"small bright object",
       Strobe(kBlack, kWhite, 1,
              [](int x, int y) { return x >= 29 && x < 35 && y >= 21 && y < 27; }),
       30, 0, 0, false},
      // Saturated red is a red flash and, at its luminance of 0.21, a general one too; a dark red
      // of luminance 0.03 is only a red one.
      {"saturated red", Strobe(kBlack, 0xFF0000, 3, Everywhere), 30, 5, 5, true},
      {"dark red", Strobe(kBlack, 0x640000, 3, Everywhere), 30, 0, 5, true},
      // Between white and a light grey the darker state is above 0.8: no flash at all.
      {"light states", Strobe(kWhite, 0xE8E8E8, 1, Everywhere), 30, 0, 0, false},
  };
  for (const Case& c : cases) {
    MeasuredRun run = MeasureRun(c.picture, c.fps, 3.0);
    EXPECT_DOUBLE_EQ(run.worst[kGeneralFlash], c.general) << c.name;
    EXPECT_DOUBLE_EQ(run.worst[kRedFlash], c.red) << c.name;
    EXPECT_EQ(run.breaks, c.breaks) << c.name;
  }
}

TEST(FlashMeasure, ASlowFadeIsOneTransitionEachWay) {
  // Black to white and back over four seconds, with a little noise on every pixel.
  Picture fade = [](long long k, int x, int y) {
    double t = static_cast<double>(k) / 30;
    double level = t < 2 ? t / 2 : 2 - t / 2;
    int v = static_cast<int>(std::lround(level * 250)) + (x * 7 + y * 3 + static_cast<int>(k)) % 5;
    v = std::min(255, std::max(0, v));
    return static_cast<uint32_t>(v * 0x010101);
  };
  MeasuredRun run = MeasureRun(fade, 30, 4.0);
  EXPECT_DOUBLE_EQ(run.worst[kGeneralFlash], 0.5);
  EXPECT_FALSE(run.breaks);
}

// Changes the other way offset each other: bright bands that move across the picture darken as
// much of it as they brighten, and two halves that swap are no flash of the picture; three
// eighths of the picture flashing while a sixteenth flashes the other way still are.
TEST(FlashMeasure, ChangesTheOtherWayOffsetEachOther) {
  Picture bands = [](long long k, int x, int) {
    return ((x + 3 * k) / 8) % 2 == 0 ? kWhite : kBlack;
  };
  Picture halves = [](long long k, int x, int) {
    return ((k / 2) % 2 == 0) == (x < 32) ? kWhite : kBlack;
  };
  Picture uneven = [](long long k, int x, int) {
    bool on = (k / 2) % 2 == 0;
    if (x < 24) return on ? kWhite : kBlack;
    if (x < 28) return on ? kBlack : kWhite;
    return kBlack;
  };
  EXPECT_DOUBLE_EQ(MeasureRun(bands, 30, 2.0).worst[kGeneralFlash], 0.0);
  EXPECT_DOUBLE_EQ(MeasureRun(halves, 30, 2.0).worst[kGeneralFlash], 0.0);
  EXPECT_DOUBLE_EQ(MeasureRun(uneven, 30, 2.0).worst[kGeneralFlash], 7.5);
}

// A 1080p frame is measured on a grid of points; the shares come out as on a small frame.
TEST(FlashMeasure, ALargeFrameIsMeasuredOnItsGrid) {
  FlashMeasure measure;
  ResetFlashMeasure(&measure, 1920, 1080);
  EXPECT_LE(measure.columns * measure.rows, kMostFlashSamples);
  EXPECT_GT(measure.step, 1);
  MeasuredRun half = MeasureRun(Strobe(kBlack, kWhite, 2, [](int x, int) { return x < 960; }), 30,
                                1.5, 1920, 1080);
  EXPECT_DOUBLE_EQ(half.worst[kGeneralFlash], 7.5);
  MeasuredRun fifth = MeasureRun(Strobe(kBlack, kWhite, 2, [](int x, int) { return x < 384; }), 30,
                                 1.5, 1920, 1080);
  EXPECT_DOUBLE_EQ(fifth.worst[kGeneralFlash], 0.0);
}

TEST(FlashMeasure, TheClockTakesOnlyFiniteTimesFromZeroOn) {
  EXPECT_EQ(FlashClock(1.2345), 1235u);
  EXPECT_EQ(FlashClock(-1), 0u);
  EXPECT_EQ(FlashClock(NAN), 0u);
  EXPECT_EQ(FlashClock(INFINITY), 0u);
  EXPECT_EQ(FlashClock(4294967.296 + 1), 1000u);  // wraps as the millisecond tick does
}
