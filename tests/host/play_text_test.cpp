// The module's texts at the text resolution ravlo-play gives them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/play/play_text.h"
#include "library/script_library.h"
#include "platform/posix/text_raster_posix.h"
#include "tests/text/text_test_support.h"

namespace {

using text_test::InkOf;
using text_test::MaskOf;

std::vector<std::string> ShippedNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir((std::string(RAVLO_SOURCE_DIR) + "/" + folder).c_str())) {
    while (dirent* entry = readdir(listing))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(listing);
  }
  return names;
}

class PlayTextTest : public text_test::TextTest {
 protected:
  void TearDown() override {
    PlatformPosixSetScreenDpiY(0);
    TextTest::TearDown();
  }
  // The box of the click's list with the names, in a frame of the size.
  text_test::InkBox ListInk(int width, int height, const std::string& color,
                            const std::string& wave, const std::string& move) {
    ResetModuleState();
    currentPalette.entries[255] = text_test::kOverlayColour;
    frame.Open(width, height, 100);
    SetDisplayName(ScriptKind::Color, color.c_str());
    SetDisplayName(ScriptKind::Waveform, wave.c_str());
    SetDisplayName(ScriptKind::Move, move.c_str());
    ToggleScriptNames();
    DrawScriptNames();
    return InkOf(MaskOf(kScriptNamesSlot).data(), width, height);
  }
};

// The frames the player renders for windows of 640x480, 800x600, 1920x1080 and 3840x2160 hold the
// whole list with every shipped script's name, clear of the right edge and the bottom; at the
// other hosts' resolution the same list is cut.
TEST_F(PlayTextTest, TheClickListOfShippedNamesFitsThePlayersFrames) {
  const std::vector<std::string> colors = ShippedNames("Color"), waves = ShippedNames("WaveForm"),
                                 moves = ShippedNames("Moves");
  ASSERT_FALSE(colors.empty() || waves.empty() || moves.empty());
  const size_t count = std::max({colors.size(), waves.size(), moves.size()});
  for (auto [width, height] : {std::pair{640, 480}, std::pair{400, 300}, std::pair{640, 360}}) {
    int right = 0, bottom = 0;
    PlatformPosixSetScreenDpiY(kPlayTextDotsPerInch);
    for (size_t i = 0; i < count; ++i) {
      text_test::InkBox ink = ListInk(width, height, colors[i % colors.size()],
                                      waves[i % waves.size()], moves[i % moves.size()]);
      right = std::max(right, ink.right);
      bottom = std::max(bottom, ink.bottom);
    }
    EXPECT_LT(right, width - 8) << width << "x" << height;
    EXPECT_LT(bottom, height) << width << "x" << height;
    PlatformPosixSetScreenDpiY(96);
    text_test::InkBox cut =
        ListInk(width, height, "stop_gradient.rcs", "frequency_halo.rws", "diamond_orbit.rms");
    EXPECT_EQ(cut.right, width) << width << "x" << height;
  }
}

}  // namespace
