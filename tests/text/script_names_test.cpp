// The script-name display: the click toggle, the 150-frame countdown with its burn-in, and the
// lines it shows.
#include <gtest/gtest.h>

#include <string>

#include "library/script_library.h"
#include "tests/text/text_test_support.h"

namespace {

using text_test::FrontTrailingGuardClear;
using text_test::InkOf;
using text_test::MaskOf;
using text_test::PictureBytesWith;
using text_test::ReferenceMask;
using text_test::TextTest;

class ScriptNamesTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    frame.Open(640, 480, 100);
    SetDisplayName(ScriptKind::Color, "sunset.rcs");
    SetDisplayName(ScriptKind::Waveform, "ribbon.rws");
    SetDisplayName(ScriptKind::Move, "spiral.rms");
  }
  struct FrameResult {
    bool shown;
    bool burnt;
  };
  FrameResult Frame() {
    frame.Clear();
    const IntensityBuffers& b = intensityBuffers;
    std::fill(b.front, b.front + static_cast<size_t>(b.bufferWidth) * b.bufferHeight, 0);
    DrawScriptNames();
    return {frame.OverlayPixels() > 0, PictureBytesWith(255) > 0};
  }
  // Frames until the display ends: how many showed, and on which of them the list was burnt in.
  std::pair<int32_t, std::vector<int32_t>> RunDisplay(int32_t frames) {
    int32_t shown = 0;
    std::vector<int32_t> burntOn;
    for (int32_t f = 1; f <= frames; ++f) {
      const FrameResult r = Frame();
      shown += r.shown;
      if (r.burnt) burntOn.push_back(f);
    }
    return {shown, burntOn};
  }
};

TEST_F(ScriptNamesTest, AClickStartsOrCutsShortTheDisplay) {
  struct Case {
    int32_t before, after;
  };
  const Case cases[] = {{0, 150}, {1, 150}, {2, 1}, {75, 1}, {150, 1}};
  for (const Case& c : cases) {
    textState.scriptNamesCountdown = c.before;
    ASSERT_EQ(QueryModule()->OnClick(), 1);
    EXPECT_EQ(textState.scriptNamesCountdown, c.after) << "from " << c.before;
  }
}

TEST_F(ScriptNamesTest, AClickShows150FramesAndBurnsInOnTheLast) {
  ToggleScriptNames();
  const auto [shown, burntOn] = RunDisplay(400);
  EXPECT_EQ(shown, 150);
  EXPECT_EQ(burntOn, std::vector<int32_t>{150});
  EXPECT_EQ(textState.scriptNamesCountdown, 0);
  EXPECT_TRUE(FrontTrailingGuardClear());
}

TEST_F(ScriptNamesTest, ASecondClickGivesOneMoreFrame) {
  ToggleScriptNames();
  RunDisplay(10);
  ToggleScriptNames();
  const auto [shown, burntOn] = RunDisplay(50);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(burntOn, std::vector<int32_t>{1});
}

// A click on the display's last frame restarts it without drawing again: the list shown is the
// one in use when the display began.
TEST_F(ScriptNamesTest, AClickAtOneRestartsWithTheSameList) {
  ToggleScriptNames();
  RunDisplay(149);
  ASSERT_EQ(textState.scriptNamesCountdown, 1);
  const std::vector<uint8_t> list = MaskOf(kScriptNamesSlot);
  SetDisplayName(ScriptKind::Move, "tunnel.rms");
  ToggleScriptNames();
  EXPECT_EQ(textState.scriptNamesCountdown, 150);
  const auto [shown, burntOn] = RunDisplay(200);
  EXPECT_EQ(shown, 150);
  EXPECT_EQ(burntOn, std::vector<int32_t>{150});
  EXPECT_EQ(MaskOf(kScriptNamesSlot), list);
}

// A picture 480 rows high: u is 60, four lines at 54 points at y 230, 292, 354 and 416, each name
// without its extension.
TEST_F(ScriptNamesTest, TheListShowsEachNameWithoutItsExtension) {
  ToggleScriptNames();
  Frame();
  EXPECT_EQ(MaskOf(kScriptNamesSlot), ReferenceMask(kTitleSlot, 640, 480,
                                                    {{54, 5, 230, "Current Scripts:"},
                                                     {54, 5, 292, "Color: sunset"},
                                                     {54, 5, 354, "Wave: ribbon"},
                                                     {54, 5, 416, "Move: spiral"}}));
}

// The move line for names of every length: none yet (the label alone), shorter than an extension,
// and longer than the line buffer (cut to 255 characters, never overrun).
TEST_F(ScriptNamesTest, MoveLineForEveryKindOfName) {
  const std::string longName(600, 'm');
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {
      {nullptr, "Move: "},
      {"abc", "Move: abc"},
      {"abcd", "Move: "},
      {"Deep_Sea.rms", "Move: Deep Sea"},
      {longName.c_str(), ("Move: " + longName).substr(0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    ResetTextState();
    SetDisplayName(ScriptKind::Move, c.name);
    ToggleScriptNames();
    Frame();
    const std::vector<uint8_t> list = MaskOf(kScriptNamesSlot);
    const std::vector<uint8_t> expected = ReferenceMask(kTitleSlot, 640, 480,
                                                        {{54, 5, 230, "Current Scripts:"},
                                                         {54, 5, 292, "Color: sunset"},
                                                         {54, 5, 354, "Wave: ribbon"},
                                                         {54, 5, 416, c.line}});
    EXPECT_EQ(list, expected);
  }
}

// In a letterboxed frame the last lines hang below the picture into the bottom bar: on screen
// they show there, but the burn-in leaves them out of the picture buffer.
TEST_F(ScriptNamesTest, TextBelowALetterboxedPictureIsClipped) {
  frame.Open(640, 480, 50);  // picture 320 rows, bars of 80
  ToggleScriptNames();
  const auto [shown, burntOn] = RunDisplay(150);
  EXPECT_EQ(burntOn, std::vector<int32_t>{150});
  const text_test::InkBox ink = InkOf(MaskOf(kScriptNamesSlot).data(), 640, 480);
  ASSERT_GT(ink.bottom, 320);  // the list does reach below the picture
  EXPECT_EQ(frame.OverlayRows().second, 80 + ink.bottom);
  EXPECT_TRUE(FrontTrailingGuardClear());
  EXPECT_TRUE(frame.SentinelRowsUntouched());
}

}  // namespace
