// The move step inside whole frames of the module: with the built-in scripts and a virtual clock
// the splash comes first, then the picture moves and darkens, and move scripts rotate through
// their holds and crossfades.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "layers/move/move_schedule.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/intensity_buffers.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "module/settings.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class ModuleFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    home_ = cwd;
    std::string pattern = (fs::temp_directory_path() / "ravlo-move-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(chdir(root_.c_str()), 0);  // no script folders: the built-in scripts
    PlatformUseVirtualClock(5000);
    module_ = QueryModule();
    module_->StartModule();
    module_->ReadSettings((root_ / "settings.ini").c_str());
    settings.moveHold = 10;
    settings.moveFade = 10;
    audio_ = AudioFrame{};
  }
  void TearDown() override {
    ResetModuleState();
    PlatformUseRealClock();
    EXPECT_EQ(chdir(home_.c_str()), 0);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void Frame(uint32_t advance) {
    PlatformAdvanceVirtualTick(advance);
    module_->RenderFrame(frame_.data(), kWidth, kHeight, kWidth, &audio_);
  }

  static constexpr int32_t kWidth = 160;
  static constexpr int32_t kHeight = 120;
  std::string home_;
  fs::path root_;
  ModuleRecord* module_ = nullptr;
  AudioFrame audio_{};
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(kWidth * kHeight);
};

TEST_F(ModuleFrames, SplashThenTheMovingPictureThenRotatingScripts) {
  const MoveSchedule& s = moveState.schedule;
  // The splash while the first map is held for 1500 ms.
  for (uint32_t t = 0; t < 1500; t += 100) {
    Frame(t == 0 ? 0 : 100);
    ASSERT_EQ(s.ready, 0) << t;
  }
  Frame(100);
  ASSERT_EQ(s.ready, 1);
  Frame(16);
  EXPECT_EQ(s.fading, 0);
  EXPECT_STREQ(DisplayName(ScriptKind::Move), "built-in.rms");

  // The built-in script swirls: its map is not the identity.
  const MoveMaps& m = moveState.maps;
  int moved = 0;
  for (int32_t k = 0; k < m.mapWidth * m.mapHeight; k += 37)
    if (m.front[k].x != (k % m.mapWidth) * 65536 || m.front[k].y != (k / m.mapWidth) * 65536)
      ++moved;
  EXPECT_GT(moved, 0);

  // A bright picture left alone darkens on every frame.
  const IntensityBuffers& b = intensityBuffers;
  const int32_t pixels = b.bufferWidth * b.bufferHeight;
  ASSERT_GT(pixels, 0);
  for (int32_t k = 0; k < pixels; ++k) b.front[k] = 255;
  int64_t previous = 255 * static_cast<int64_t>(pixels) + 1;
  for (int i = 0; i < 5; ++i) {
    Frame(16);
    int64_t sum = 0;
    for (int32_t k = 0; k < pixels; ++k) sum += b.front[k];
    EXPECT_LT(sum, previous);
    previous = sum;
  }

  // Holds of 0.5..1.49 s and fades of the same length: in 20 s several fades start and end, with
  // crossfade weights strictly between 0 and 255 on the way.
  int fadesStarted = 0, fadesEnded = 0, crossfadeFrames = 0;
  int32_t wasFading = s.fading;
  for (int i = 0; i < 1250; ++i) {
    Frame(16);
    if (s.fading && !wasFading) ++fadesStarted;
    if (!s.fading && wasFading) ++fadesEnded;
    if (s.fading && s.weight > 0 && s.weight < 255) ++crossfadeFrames;
    wasFading = s.fading;
    ASSERT_EQ(s.ready, 1);
  }
  EXPECT_GE(fadesStarted, 5);
  EXPECT_GE(fadesEnded, 5);
  EXPECT_GT(crossfadeFrames, 100);
}

}  // namespace
