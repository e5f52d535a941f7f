// The host's query object, the settings-file helpers and the notice log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "host/common/host_query.h"
#include "host/common/image_files.h"
#include "host/common/printable_text.h"
#include "host/common/script_notices.h"
#include "host/common/settings_file.h"
#include "host_test_support.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "module/settings.h"
#include "platform/platform.h"

// Checks the host's side of its boundary with the module, and the file helpers around it. The
// query tests go through the query's function table and watch a count of strings handed out and
// not yet given back, once by direct calls and once with the module rendering frames. The settings
// tests write INI text, run the helpers and look at the files that result; the last two tests
// cover the notice log and the PNG and hash functions. Module state, clock, warning handler and
// environment belong to the whole process, so tests that change them put them back before ending.
TEST(HostQuery, AnswersTheTwoKeysWithCopiesThatAreReleased) {
  HostTitles titles;
  InitHostTitles(&titles, "Song", "Band");
  HostQuery* query = &titles.query;
  const char* title = query->table->LookupString(query, "currentsongtitle");
  const char* artist = query->table->LookupString(query, "currentsongauthor");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(artist, nullptr);
  EXPECT_STREQ(title, "Song");
  EXPECT_STREQ(artist, "Band");
  // Keys are matched with their case, and an unknown key gives null.
  EXPECT_EQ(query->table->LookupString(query, "CurrentSongTitle"), nullptr);
  EXPECT_EQ(query->table->LookupString(query, "somethingelse"), nullptr);
  // Four lookups were made, but the two null answers do not count, so there is nothing to release
  // for them.
  EXPECT_EQ(titles.outstanding, 2);
  query->table->ReleaseString(query, title);
  query->table->ReleaseString(query, artist);
  EXPECT_EQ(titles.outstanding, 0);
}

// The module asks on its 52nd frame and gives every text back.
TEST(HostQuery, TheModuleReleasesEveryAnswer) {
  // Module state outlives a single test, so it is reset both before and after.
  ResetModuleState();
  TemporaryFolder folder;
  HostTitles titles;
  InitHostTitles(&titles, std::string(2000, 't'),
                 std::string(700, 'a'));  // longer than its buffers
  ModuleRecord* record = QueryModule();
  // With the virtual clock, time moves only as the loop sets it, 33 ticks a frame, whatever the
  // speed of the machine.
  PlatformUseVirtualClock(0);
  record->StartModule();
  record->ReadSettings(folder.File("ravlo.ini").c_str());
  record->SetHostQuery(&titles.query);
  std::vector<uint32_t> frame(64 * 48);
  AudioFrame audio{};
  // 110 frames go well past the one on which the module asks.
  for (int k = 0; k < 110; ++k) {
    PlatformSetVirtualTick(static_cast<uint32_t>(k * 33));
    record->RenderFrame(frame.data(), 64, 48, 64, &audio);
  }
  EXPECT_EQ(titles.outstanding, 0);
  // The query lives inside the local titles, so it is detached before that goes out of scope.
  record->SetHostQuery(nullptr);
  PlatformUseRealClock();
  ResetModuleState();
}

// The value lands where the module reads it: in the first section of the name, also after a
// byte-order mark or with a comment after the heading (where a second section, which the module
// never reads, used to be added), and the module reads it back.
TEST(SettingsFile, SetIniValueWritesWhereTheModuleReads) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"", "[ravlo]\r\nKey=1\r\n"},  // a new file gets the target's line ends
      {"[other]\na=b\n", "[other]\na=b\n[ravlo]\nKey=1\n"},
      {"[Ravlo]\nkey = old\nz=9\n", "[Ravlo]\nkey=1\nz=9\n"},
      {"[ravlo]\nx=1\n[next]\nKey=7\n", "[ravlo]\nx=1\nKey=1\n[next]\nKey=7\n"},
      {"; comment\n[ravlo]\nKeyboard=2\n", "; comment\n[ravlo]\nKeyboard=2\nKey=1\n"},
      {"\xEF\xBB\xBF[ravlo]\nKey=0\n", "\xEF\xBB\xBF[ravlo]\nKey=1\n"},
      {"[ravlo] ; mine\nKey=0\n", "[ravlo] ; mine\nKey=1\n"},
      {"[ravlo]  # mine\r\nx=2\r\n", "[ravlo]  # mine\r\nx=2\r\nKey=1\r\n"},
      {"[ravlo]\nx=1\n[ravlo]\nKey=0\n", "[ravlo]\nx=1\nKey=1\n[ravlo]\nKey=0\n"},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    std::string path = folder.File("s.ini");
    WriteFile(path, c.before);
    ASSERT_TRUE(SetIniValue(path, "ravlo", "Key", "1")) << c.before;
    EXPECT_EQ(ReadFile(path), c.after) << c.before;
    char value[8];
    PlatformReadProfileString("ravlo", "Key", "none", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "1") << c.before;
  }
  EXPECT_FALSE(SetIniValue(folder.File("no/such/folder.ini"), "ravlo", "Key", "1"));
}

// --debug-scripts' copy of a settings file that starts with a byte-order mark, or whose heading
// carries a comment, switches debugging on for the module; a file the module cannot read at all
// is named once, with the reason.
TEST(SettingsFile, TheDebugCopySwitchesDebuggingOnOrSaysWhyNot) {
  TemporaryFolder folder;
  for (const char* user : {"\xEF\xBB\xBF[ravlo]\nDebug Scripts (True-False)=False\n",
                           "[ravlo] ; mine\nDebug Scripts (True-False)=False\n"}) {
    ResetModuleState();
    WriteFile(folder.File("user.ini"), user);
    EXPECT_EQ(SettingsCopyWith(folder.File("user.ini"), folder.File("copy.ini"),
                               "Debug Scripts (True-False)", "True"),
              "");
    QueryModule()->ReadSettings(folder.File("copy.ini").c_str());
    EXPECT_EQ(settings.debugScripts, 1) << user;
  }
  WriteFile(folder.File("huge.ini"), std::string(kLargestProfileFileBytes + 1, ';'));
  std::string said = SettingsCopyWith(folder.File("huge.ini"), folder.File("copy.ini"),
                                      "Debug Scripts (True-False)", "True");
  EXPECT_NE(said.find(folder.File("huge.ini")), std::string::npos) << said;
  EXPECT_NE(said.find("larger than 4 MB"), std::string::npos) << said;
  ResetModuleState();
}

TEST(SettingsFile, DefaultPathFollowsXdgConfigHomeThenHome) {
  TemporaryFolder folder;
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied because setenv may invalidate what getenv returned. Afterwards the two
  // pointers serve only to tell whether the variable was set.
  std::string keepConfig = savedConfig ? savedConfig : "", keepHome = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", folder.File("xdg").c_str(), 1);
  mkdir(folder.File("xdg").c_str(), 0755);
  EXPECT_EQ(DefaultSettingsPath(), folder.File("xdg/ravlo/ravlo.ini"));
  EXPECT_TRUE(FileExists(folder.File("xdg/ravlo")));
  // A configuration folder that does not exist yet is made, so that the file can be.
  setenv("XDG_CONFIG_HOME", folder.File("new/config").c_str(), 1);
  EXPECT_EQ(DefaultSettingsPath(), folder.File("new/config/ravlo/ravlo.ini"));
  EXPECT_TRUE(FileExists(folder.File("new/config/ravlo")));
  // A relative path is passed over in favour of HOME, which is pointed at the temporary folder so
  // that nothing is created in the real home.
  setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  setenv("HOME", folder.path.c_str(), 1);
  EXPECT_EQ(DefaultSettingsPath(), folder.File(".config/ravlo/ravlo.ini"));
  EXPECT_TRUE(FileExists(folder.File(".config/ravlo")));
  // A variable that was unset is removed again, not left as an empty string. The checks above are
  // all EXPECT, which does not return early, so the restoring is reached even when one fails.
  if (savedConfig)
    setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  if (savedHome)
    setenv("HOME", keepHome.c_str(), 1);
  else
    unsetenv("HOME");
}

// A missing file is created with every default; a user's file that lacks keys gets them, with
// the user's own lines kept as typed; a complete file stays byte for byte.
TEST(SettingsFile, FirstUseCreatesTheFileAndLaterUseCompletesIt) {
  ResetModuleState();
  TemporaryFolder folder;
  std::string path = folder.File("ravlo.ini");
  LoadModuleSettings(QueryModule(), path);
  std::string created = ReadFile(path);
  for (const char* key :
       {"Movemap Hold Time (1/10ths of seconds)", "Letter Box Percentage (10-100)",
        "Show Titles (True-False)", "Debug Scripts (True-False)", "Version"})
    EXPECT_NE(created.find(key), std::string::npos) << key;
  WriteFile(path, "[ravlo]\nLetter Box Percentage (10-100)= 50 \n");
  LoadModuleSettings(QueryModule(), path);
  std::string completed = ReadFile(path);
  // Searching backwards from position 0 can match only there, so this asks whether the file starts
  // with the user's lines.
  EXPECT_EQ(completed.rfind("[ravlo]\nLetter Box Percentage (10-100)= 50 \n", 0), 0u) << completed;
  // Equal line counts show that the missing keys were added and the one the user had was not
  // written twice.
  EXPECT_EQ(Lines(completed).size(), Lines(created).size()) << completed;
  LoadModuleSettings(QueryModule(), path);
  EXPECT_EQ(ReadFile(path), completed);
  ResetModuleState();
}

// The debugging copy of a settings file: a file is copied whole; a missing file, a pipe (whose
// open would block) and an endless device (which would fill the disk) give an empty copy.
TEST(SettingsFile, CopiesOnlyRegularFiles) {
  TemporaryFolder folder;
  WriteFile(folder.File("mine.ini"), "[ravlo]\nVersion=1\n");
  ASSERT_EQ(mkfifo(folder.File("pipe.ini").c_str(), 0644), 0);
  struct Case {
    std::string from;
    std::string copied;
  };
  const Case cases[] = {{folder.File("mine.ini"), "[ravlo]\nVersion=1\n"},
                        {folder.File("missing.ini"), ""},
                        {folder.File("pipe.ini"), ""},
                        {"/dev/zero", ""},
                        {folder.path, ""}};
  for (const Case& c : cases) {
    // Success is expected even when there is nothing to copy. All cases share one target, so the
    // text from the first must be gone after the second.
    EXPECT_TRUE(CopyFileContents(c.from, folder.File("copy.ini"))) << c.from;
    EXPECT_EQ(ReadFile(folder.File("copy.ini")), c.copied) << c.from;
  }
}

TEST(ScriptNotices, EachDistinctNoticeIsKeptOnceWithItsCount) {
  ScriptNoticeLog log{{}, 0, false};
  InstallScriptNoticeLog(&log);
  // Five identical notices become one entry with a count of 5. The next call has the same text
  // under another title and gets an entry of its own.
  for (int i = 0; i < 5; ++i) PlatformShowWarning("Rembic Runtime Error", "division by zero");
  PlatformShowWarning("Rembic Compile Error", "division by zero");
  PlatformShowWarning("Rembic Runtime Error", "other");
  for (int i = 0; i < 1500; ++i) PlatformShowWarning("t", std::to_string(i).c_str());
  // The handler is removed while log still exists, since it was installed with the address of this
  // local.
  PlatformSetWarningHandler(nullptr, nullptr);
  ASSERT_GE(log.notices.size(), 3u);
  EXPECT_EQ(log.notices[0].count, 5);
  EXPECT_EQ(log.notices[1].count, 1);
  EXPECT_EQ(log.notices[1].title, "Rembic Compile Error");
  EXPECT_LE(log.notices.size(), 1000u);  // bounded however many distinct texts arrive
  // 3 and 1500 distinct notices make 1503, and each must be either kept or counted as dropped:
  // with 1000 kept, 503 are dropped.
  EXPECT_EQ(static_cast<long long>(log.notices.size()) + log.dropped, 1503);
}

TEST(ImageFiles, PngRoundTripAndHashCoverOnlyTheVisiblePixels) {
  TemporaryFolder folder;
  const int width = 5, height = 3, pitch = 8;
  std::vector<uint32_t> pixels(pitch * height, 0xDEADBEEF);  // junk beyond the width
  // With x below 5, x + 7 * y differs for all 15 visible pixels, so a swapped row or column would
  // show. The largest factor is 18, so no colour byte overflows into the next.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * pitch + x] = static_cast<uint32_t>(0x010203 * (x + 7 * y));
  std::string error;
  ASSERT_TRUE(WritePngFile(folder.File("a.png"), pixels.data(), width, height, pitch, &error))
      << error;
  // The PNG must be the only entry, with no temporary file left beside it.
  EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{"a.png"});
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPngFile(folder.File("a.png"), &back, &w, &h));
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  // The image read back is packed at 5 pixels a row and the original has a pitch of 8 with junk
  // between rows. Equal hashes show that the junk is not counted.
  EXPECT_EQ(HashFramePixels(back.data(), w, h, w),
            HashFramePixels(pixels.data(), width, height, pitch));
  // Flips the lowest bit of the visible pixel at x 2, y 1, which is enough to change the hash.
  pixels[pitch + 2] ^= 1;
  EXPECT_NE(HashFramePixels(back.data(), w, h, w),
            HashFramePixels(pixels.data(), width, height, pitch));
  EXPECT_FALSE(
      WritePngFile(folder.File("none/a.png"), pixels.data(), width, height, pitch, &error));
  EXPECT_NE(error.find("none/a.png"), std::string::npos);
}

// What the terminal is shown of a name or message: control characters as escapes, C1 controls in
// their UTF-8 form and bytes that are not UTF-8 as well; letters of any language as they are.
TEST(PrintableText, ShowsControlCharactersAsEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.rms", "plain name.rms"},
      {"two\nlines\r\tand tab", "two\\nlines\\r\\tand tab"},
      {"\x1b[31mred\x07\x7f", "\\x1b[31mred\\x07\\x7f"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\xC2\x9B"
       "2J",
       "\\u009b2J"},  // CSI as UTF-8
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"\x9B"
       "2J \xC3 \xED\xA0\x80",
       "\\x9b2J \\xc3 \\xed\\xa0\\x80"},  // not UTF-8
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown) << shown;
}
