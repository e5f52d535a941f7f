// The flash guard: a strobe comes out within the rule, a picture within it passes byte for byte,
// the strict guard makes no hard cuts, and the settings key turns the guard off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "host/common/flash_guard.h"
#include "host_test_support.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

using Picture = std::function<uint32_t(long long k, int x, int y)>;

struct GuardedRun {
  double worst[kFlashKinds];  // of the frames shown
  long long changed;          // frames that differ from what the picture gave
  long long softened;         // as the guard counts them
  double largestStep;         // the largest luminance change of a quarter of the picture
};

// The quarter-area luminance step between two frames: the change that a quarter of the pixels
// reach or exceed.
double QuarterStep(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<double> changes;
  for (size_t i = 0; i < a.size(); ++i)
    changes.push_back(std::fabs(PixelLuminance(a[i]) - PixelLuminance(b[i])));
  std::sort(changes.begin(), changes.end());
  return changes[changes.size() * 3 / 4];
}

GuardedRun Guard(const Picture& picture, int fps, double seconds, bool on, bool strict = false,
                 int pitch = kWidth) {
  FlashGuard guard;
  guard.on = on;
  guard.strict = strict;
  FlashMeasure shown;
  ResetFlashMeasure(&shown, kWidth, kHeight);
  std::vector<uint32_t> frame(static_cast<size_t>(pitch) * kHeight, 0xABCDEF), given, before;
  GuardedRun run{{0, 0}, 0, 0, 0};
  for (long long k = 0; k < std::llround(seconds * fps); ++k) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) frame[static_cast<size_t>(y) * pitch + x] = picture(k, x, y);
    given = frame;
    double t = static_cast<double>(k) / fps;
    GuardFlashFrame(&guard, frame.data(), kWidth, kHeight, pitch, t);
    if (frame != given) ++run.changed;
    MeasureFlashFrame(&shown, frame.data(), pitch, t);
    if (!before.empty()) run.largestStep = std::max(run.largestStep, QuarterStep(before, frame));
    before = frame;
  }
  for (int kind = 0; kind < kFlashKinds; ++kind) run.worst[kind] = shown.history[kind].worst;
  run.softened = guard.softened;
  return run;
}

Picture Strobe(uint32_t a, uint32_t b, int hold) {
  return [=](long long k, int, int) { return (k / hold) % 2 == 0 ? a : b; };
}

// A picture within the rule that changes everywhere on every frame: a drifting pattern of
// colours whose brightness swells once a second.
uint32_t Drift(long long k, int x, int y) {
  double swell = 0.6 + 0.4 * std::sin(k * 2 * 3.141592653589793 / 30);
  int r = static_cast<int>(((x * 5 + k * 3) % 256) * swell);
  int g = static_cast<int>(((y * 7 + k) % 256) * swell);
  int b = static_cast<int>(((x * y + k * 11) % 256) * swell);
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

}  // namespace

// The strobe's figures with the guard off and on are in the note: 15 general flashes a
// second off, at most 3 on.
TEST(FlashGuard, AStrobeComesOutWithinTheRule) {
  struct Case {
    const char* name;
    Picture picture;
    int fps;
    double general, red;  // with the guard off
  };
  const Case cases[] = {{"black and white at 30 fps", Strobe(0, 0xFFFFFF, 1), 30, 15, 0},
                        {"black and white at 60 fps", Strobe(0, 0xFFFFFF, 2), 60, 15, 0},
                        {"red and black at 10 Hz", Strobe(0, 0xFF0000, 3), 30, 5, 5},
                        {"dark red and black", Strobe(0, 0x640000, 1), 30, 0, 15}};
  for (const Case& c : cases) {
    GuardedRun off = Guard(c.picture, c.fps, 4.0, false);
    EXPECT_DOUBLE_EQ(off.worst[kGeneralFlash], c.general) << c.name;
    EXPECT_DOUBLE_EQ(off.worst[kRedFlash], c.red) << c.name;
    EXPECT_EQ(off.changed, 0) << c.name;
    GuardedRun on = Guard(c.picture, c.fps, 4.0, true);
    EXPECT_LE(on.worst[kGeneralFlash], kMostFlashesPerSecond) << c.name;
    EXPECT_LE(on.worst[kRedFlash], kMostFlashesPerSecond) << c.name;
    EXPECT_GT(on.softened, 0) << c.name;
    EXPECT_EQ(on.changed, on.softened) << c.name;
  }
}

// Frames within the rule pass untouched, in a frame wider than the picture as well (the pixels
// beyond the width are never touched).
TEST(FlashGuard, FramesWithinTheRulePassByteForByte) {
  const Picture pictures[] = {Strobe(0, 0xFFFFFF, 5), Strobe(0, 0xFF0000, 8), Drift};
  for (const Picture& picture : pictures) {
    for (int pitch : {kWidth, kWidth + 3}) {
      GuardedRun run = Guard(picture, 30, 4.0, true, false, pitch);
      EXPECT_EQ(run.changed, 0);
      EXPECT_EQ(run.softened, 0);
    }
  }
}

TEST(FlashGuard, TheStrictGuardMakesNoHardCuts) {
  // One cut from black to white and back every two seconds: within the rule, so the ordinary
  // guard passes it, but the strict one turns each cut into a change of less than a step.
  Picture cuts = Strobe(0, 0xFFFFFF, 60);
  GuardedRun plain = Guard(cuts, 30, 6.0, true);
  EXPECT_EQ(plain.changed, 0);
  EXPECT_GT(plain.largestStep, 0.9);
  GuardedRun strict = Guard(cuts, 30, 6.0, true, true);
  EXPECT_GT(strict.changed, 0);
  EXPECT_LT(strict.largestStep, kFlashLuminanceStep);
  EXPECT_LE(strict.worst[kGeneralFlash], kStrictFlashesPerSecond);
  // A 3 Hz strobe, within the ordinary rule, is held to one flash a second.
  GuardedRun strobe = Guard(Strobe(0, 0xFFFFFF, 5), 30, 4.0, true, true);
  EXPECT_LE(strobe.worst[kGeneralFlash], kStrictFlashesPerSecond);
}

TEST(FlashGuard, TheSettingsKeyTurnsItOff) {
  TemporaryFolder folder;
  std::string path = folder.File("ravlo.ini");
  // A file without the key gets it, on.
  WriteFile(path, "[ravlo]\nShow Titles (True-False)=False\n");
  EXPECT_TRUE(FlashGuardSetting(path.c_str()));
  EXPECT_NE(ReadFile(path).find("[ravlo-host]\nFlash Guard (True-False)=True"), std::string::npos)
      << ReadFile(path);
  for (const char* off : {"False", "false", "0", "Off"}) {
    WriteFile(path, std::string("[ravlo-host]\nFlash Guard (True-False)=") + off + "\n");
    EXPECT_FALSE(FlashGuardSetting(path.c_str())) << off;
  }
  for (const char* on : {"True", "1", "yes"}) {
    WriteFile(path, std::string("[ravlo-host]\nFlash Guard (True-False)=") + on + "\n");
    EXPECT_TRUE(FlashGuardSetting(path.c_str())) << on;
  }
  // The module's own section is not the host's.
  WriteFile(path, "[ravlo]\nFlash Guard (True-False)=False\n");
  EXPECT_TRUE(FlashGuardSetting(path.c_str()));
}
