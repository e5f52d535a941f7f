// The song-title overlay: when the host is asked, how one combined text is split, how long the
// title shows before it is burnt in, and hosts that answer badly.
#include <gtest/gtest.h>

#include <string>

#include "tests/text/text_test_support.h"

namespace {

using text_test::ExpectAllReleased;
using text_test::FakeHost;
using text_test::Line;
using text_test::MaskOf;
using text_test::PictureBytesWith;
using text_test::ReferenceMask;
using text_test::TextTest;

class SongTitleTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    frame.Open(640, 480, 100);
    StoreHostQuery(host.Query());
  }
  void TearDown() override {
    ExpectAllReleased(host);
    TextTest::TearDown();
  }
  // One frame of the overlay on a fresh frame and picture; says whether it showed and whether it
  // burnt the title in.
  struct FrameResult {
    bool shown;
    bool burnt;
  };
  FrameResult Frame() {
    frame.Clear();
    const IntensityBuffers& b = intensityBuffers;
    std::fill(b.front, b.front + static_cast<size_t>(b.bufferWidth) * b.bufferHeight, 0);
    DrawSongTitle();
    return {frame.OverlayPixels() > 0, PictureBytesWith(255) > 0};
  }
  void Frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) DrawSongTitle();
  }
  FakeHost host;
};

TEST_F(SongTitleTest, WithTitlesOffTheHostIsNeverAsked) {
  host.AnswerBoth("Artist / Song");
  settings.showTitles = 0;
  Frames(1000);
  EXPECT_EQ(host.Lookups(), 0);
  EXPECT_EQ(frame.OverlayPixels(), 0);
}

TEST_F(SongTitleTest, TheHostIsAskedOnThe52ndFrameAndEvery52ndAfter) {
  host.AnswerBoth("Artist / Song");
  struct Step {
    int32_t frames;   // frames run so far
    int32_t lookups;  // keys asked by then
  };
  const Step steps[] = {{51, 0}, {52, 2}, {103, 2}, {104, 4}, {156, 6}, {520, 20}};
  int32_t run = 0;
  for (const Step& step : steps) {
    Frames(step.frames - run);
    run = step.frames;
    EXPECT_EQ(host.Lookups(), step.lookups) << "after " << step.frames << " frames";
  }
  ASSERT_GE(host.keysAsked.size(), 2u);
  EXPECT_EQ(host.keysAsked[0], "currentsongtitle");
  EXPECT_EQ(host.keysAsked[1], "currentsongauthor");
}

TEST_F(SongTitleTest, OneCombinedTextIsSplitIntoArtistAndTitle) {
  struct Case {
    const char* titleAnswer;
    const char* artistAnswer;
    const char* artist;
    const char* title;
  };
  const Case cases[] = {
      {"Artist / Song", "Artist / Song", "Artist", "Song"},
      {"Artist/Song", "Artist/Song", "Artist", "Song"},
      {"A / B / C", "A / B / C", "A", "B / C"},
      {"A/B / C", "A/B / C", "A/B", "C"},  // the " / " rule comes first
      {"Song", "Song", "Song", "Song"},
      {"/Song", "/Song", "", "Song"},
      {"Live/Unplugged", "Band", "Band", "Live/Unplugged"},  // texts differ: taken as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleAnswer);
    ResetTextState();
    StoreHostQuery(host.Query());
    host.answers = {{"currentsongtitle", c.titleAnswer}, {"currentsongauthor", c.artistAnswer}};
    PollSongTitle();
    EXPECT_STREQ(textState.title.songArtist, c.artist);
    EXPECT_STREQ(textState.title.songTitle, c.title);
    EXPECT_EQ(textState.title.titleFrames, 0);
  }
}

// The artist in the first, larger line at (5, 5), the title below at (5, 2u + 5): with a picture
// 480 rows high, u is 40, so 56 points and 44 points at (5, 85).
TEST_F(SongTitleTest, TheOverlayShowsTheArtistAboveTheTitle) {
  host.AnswerBoth("Artist / Song");
  Frames(52);
  const std::vector<uint8_t> shown = MaskOf(kTitleSlot);
  EXPECT_EQ(shown,
            ReferenceMask(kScriptNamesSlot, 640, 480, {{56, 5, 5, "Artist"}, {44, 5, 85, "Song"}}));
}

// After a change: 151 frames of overlay, one frame that burns it in, then nothing until the next
// change, although the host keeps answering the same.
TEST_F(SongTitleTest, AChangeShows151FramesThenBurnsInOnce) {
  host.AnswerBoth("Artist / Song");
  Frames(51);
  int32_t shown = 0, burnt = 0, burntOnFrame = 0;
  for (int32_t f = 52; f <= 52 + 600; ++f) {
    const FrameResult r = Frame();
    shown += r.shown;
    if (r.burnt) ++burnt, burntOnFrame = f;
    EXPECT_FALSE(r.shown && r.burnt);
  }
  EXPECT_EQ(shown, 151);
  EXPECT_EQ(burnt, 1);
  EXPECT_EQ(burntOnFrame, 52 + 151);
  EXPECT_EQ(textState.title.titleBurned, 1);
}

// A change during the overlay starts it again with the new texts.
TEST_F(SongTitleTest, AChangeDuringTheOverlayRestartsIt) {
  host.AnswerBoth("One / First");
  Frames(52 + 100);
  EXPECT_EQ(textState.title.titleFrames, 101);
  host.AnswerBoth("Two / Second");
  Frames(4);  // the poll on frame 156
  EXPECT_STREQ(textState.title.songArtist, "Two");
  EXPECT_EQ(textState.title.titleFrames, 1);
  EXPECT_EQ(MaskOf(kTitleSlot),
            ReferenceMask(kScriptNamesSlot, 640, 480, {{56, 5, 5, "Two"}, {44, 5, 85, "Second"}}));
}

// The overlay sits under the top bar of a letterboxed frame: mask row 0 is host row topRows.
TEST_F(SongTitleTest, TheOverlayStartsBelowTheTopBar) {
  frame.Open(640, 480, 50);  // picture 320 rows, top bar 80 rows
  host.AnswerBoth("Artist / Song");
  Frames(51);
  Frame();
  const auto rows = frame.OverlayRows();
  const text_test::InkBox ink = text_test::InkOf(MaskOf(kTitleSlot).data(), 640, 480);
  EXPECT_EQ(rows.first, 80 + ink.top);
  EXPECT_EQ(rows.second, 80 + ink.bottom);
}

// Host texts longer than the buffers are cut: the title and artist keep 255 characters, and the
// same long answers on the next poll are no change (the overlay is not restarted forever).
TEST_F(SongTitleTest, LongHostTextsAreCutToTheBuffers) {
  const std::string longTitle(3000, 't');
  const std::string longArtist = std::string(300, 'a') + " / " + std::string(5000, 'b');
  host.answers = {{"currentsongtitle", longTitle}, {"currentsongauthor", longTitle}};
  PollSongTitle();
  EXPECT_EQ(std::string(textState.title.songTitle), std::string(255, 't'));
  EXPECT_EQ(std::string(textState.title.songArtist), std::string(255, 't'));
  textState.title.titleFrames = 40;
  PollSongTitle();
  EXPECT_EQ(textState.title.titleFrames, 40);

  host.AnswerBoth(longArtist);  // split within the first 1023 characters, then cut to 255
  PollSongTitle();
  EXPECT_EQ(std::string(textState.title.songArtist), std::string(255, 'a'));
  EXPECT_EQ(std::string(textState.title.songTitle), std::string(255, 'b'));
  EXPECT_EQ(host.releases, host.Lookups());
}

// Null answers change nothing (and a null title means the artist is not asked); empty texts are
// ordinary values.
TEST_F(SongTitleTest, NullAndEmptyAnswers) {
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    int32_t lookups;
    bool change;
  };
  const Case cases[] = {
      {std::nullopt, "Band", 1, false},
      {"Song", std::nullopt, 2, false},
      {std::nullopt, std::nullopt, 1, false},
      {"", "", 2, false},  // empty, as the texts start
      {"", "Band", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.value_or("(null)") + " | " + c.artist.value_or("(null)"));
    ResetTextState();
    StoreHostQuery(host.Query());
    host.keysAsked.clear();
    host.answers = {{"currentsongtitle", c.title}, {"currentsongauthor", c.artist}};
    PollSongTitle();
    EXPECT_EQ(host.Lookups(), c.lookups);
    EXPECT_EQ(textState.title.titleFrames == 0, c.change);
    ExpectAllReleased(host);
  }
  // Empty texts after real ones are a change; the overlay then shows nothing for its frames.
  host.AnswerBoth("Artist / Song");
  PollSongTitle();
  host.AnswerBoth("");
  textState.title.titleFrames = 70;
  PollSongTitle();
  EXPECT_EQ(textState.title.titleFrames, 0);
  EXPECT_FALSE(Frame().shown);
}

// No query object, or one without a usable table: nothing is asked and nothing breaks.
TEST_F(SongTitleTest, WithoutAHostQueryNothingIsShown) {
  host.AnswerBoth("Artist / Song");
  ASSERT_EQ(QueryModule()->SetHostQuery(nullptr), 0);
  Frames(200);
  HostQuery noTable{nullptr};
  StoreHostQuery(&noTable);
  Frames(200);
  EXPECT_EQ(host.Lookups(), 0);
  EXPECT_EQ(frame.OverlayPixels(), 0);
  EXPECT_EQ(textState.title.titleFrames, kTitleLastShownFrame + 1);
}

}  // namespace
