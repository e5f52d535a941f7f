// The settings file: reading with its defaults, clamps and sentinel, and writing only what was
// absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "module/module_state.h"
#include "module/settings.h"
#include "script/script_state.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks how settings are read from an ini file into the global settings record and written back.
// Three tables share one index, so entry i of the keys, the fields and the default texts, and
// absent[i] in the record, concern the same setting. A read fills the values and the absent flags;
// a later write uses those flags to decide which keys to add, so the order read, then write,
// matters. Each test starts from a reset record and compares either the values or the exact bytes
// of the file.
const char* const kKeys[kSettingCount] = {
    "Movemap Hold Time (1/10ths of seconds)",
    "Movemap Fade Time (1/10ths of seconds)",
    "Colormap Hold Time (1/10ths of seconds)",
    "Colormap Fade Time (1/10ths of seconds)",
    "Waveform Hold Time (1/10ths of seconds)",
    "Waveform Fade Time (1/10ths of seconds)",
    "Particle Hold Time (1/10ths of seconds)",
    "Particle Fade Time (1/10ths of seconds)",
    "Particle Chance per Frame (0-100)",
    "Letter Box Percentage (10-100)",
    "Show Titles (True-False)",
    "Debug Scripts (True-False)",
};
// Pointers to members, so that a case can pick its field by index. The order must follow kKeys:
// index 4 is Waveform Hold Time and moveHold's neighbour at 1 is moveFade.
int32_t Settings::*const kFields[kSettingCount] = {
    &Settings::moveHold,         &Settings::moveFade,     &Settings::colorHold,
    &Settings::colorFade,        &Settings::waveHold,     &Settings::waveFade,
    &Settings::particleHold,     &Settings::particleFade, &Settings::particleChancePercent,
    &Settings::letterBoxPercent, &Settings::showTitles,   &Settings::debugScripts,
};
// The text a write puts in the file for an absent key; the last two are words there, though the
// fields hold 1 and 0.
const char* const kDefaultTexts[kSettingCount] = {"150", "30", "130", "30",  "150",  "15",
                                                  "100", "30", "10",  "100", "True", "False"};

std::string Line(const std::string& key, const std::string& value) {
  return key + "=" + value + "\r\n";
}

// A write adds these two lines after the settings, in this order, even when no setting is absent.
std::string VersionAndAuthor() { return Line("Version", "1.20") + Line("Author", kSettingsAuthor); }

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetModuleState(); }
  std::string Read(const std::string& content) {
    WriteBytes(path_, content);
    ReadSettingsFile(path_.c_str());
    return path_;
  }
  TempFolder folder_;
  // Declared after folder_, because members are initialised in declaration order and this one
  // calls folder_.File.
  std::string path_ = folder_.File("ravlo.ini");
};

TEST_F(SettingsTest, NoFileGivesDefaultsAndWritesEveryKeyInOrder) {
  ReadSettingsFile(path_.c_str());
  std::string expected = "[ravlo]\r\n";
  for (int i = 0; i < kSettingCount; ++i) {
    EXPECT_EQ(settings.absent[i], 1) << kKeys[i];
    expected += Line(kKeys[i], kDefaultTexts[i]);
  }
  EXPECT_EQ(settings.moveHold, 150);
  EXPECT_EQ(settings.letterBoxPercent, 100);
  EXPECT_EQ(settings.showTitles, 1);
  EXPECT_EQ(settings.debugScripts, 0);
  EXPECT_DOUBLE_EQ(settings.particleChance, 0.1);
  EXPECT_EQ(WriteSettingsFile(path_.c_str()), 1);
  EXPECT_EQ(ReadBytes(path_), expected + VersionAndAuthor());
}

// One value text for kKeys[key], with the number and the absent flag a read must leave.
struct ValueCase {
  int key;
  const char* text;
  int32_t value;
  int32_t absent;
};

TEST_F(SettingsTest, IntegerValuesParseAndClamp) {
  // Text without a number gives the lower bound 10, not the default 150, and still counts as
  // present. The upper bound differs by key: 7000 is cut to 6000 for a color fade but kept for a
  // color hold. The sentinel is matched as text: 9999 gives the default and absent 1, while 09999
  // is the plain number 9999.
  const ValueCase cases[] = {
      {0, "5", 10, 0},
      {0, "36001", 36000, 0},
      {0, "abc", 10, 0},
      {0, "-20", 10, 0},
      {0, "200 tenths", 200, 0},
      {0, "+300", 300, 0},
      {0, "99999999999999", 36000, 0},
      {0, "", 10, 0},
      {3, "7000", 6000, 0},
      {2, "7000", 7000, 0},
      {8, "0", 0, 0},
      {8, "250", 100, 0},
      {9, "5", 10, 0},
      {4, "9999", 150, 1},
      {4, "09999", 9999, 0},
      {4, " 9999", 150, 1},  // blanks around a value do not count
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(testing::Message() << kKeys[c.key] << " = '" << c.text << "'");
    Read("[ravlo]\n" + std::string(kKeys[c.key]) + "=" + c.text + "\n");
    EXPECT_EQ(settings.*kFields[c.key], c.value);
    EXPECT_EQ(settings.absent[c.key], c.absent);
  }
}

// The chance is computed from the clamped percentage: 250 becomes 100 first, hence 1.0 and not
// 2.5.
TEST_F(SettingsTest, ParticleChanceFollowsThePercentage) {
  Read("[ravlo]\nParticle Chance per Frame (0-100)=0\n");
  EXPECT_EQ(settings.particleChance, 0.0);
  Read("[ravlo]\nParticle Chance per Frame (0-100)=250\n");
  EXPECT_EQ(settings.particleChance, 1.0);
  Read("[ravlo]\nParticle Chance per Frame (0-100)=37\n");
  EXPECT_EQ(settings.particleChance, 37 / 100.0);
}

// An empty or unknown word is true, even for Debug Scripts, whose default is False. Digits count
// by value, so 000 is false and 01 true.
TEST_F(SettingsTest, TrueFalseValues) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"off", 0}, {"OFF", 0},  {"false", 0}, {"F", 0},    {"0", 0}, {"000", 0},
               {"oF", 0},  {"0x1", 0},  {"on", 1},    {"yes", 1},  {"1", 1}, {"01", 1},
               {"", 1},    {"True", 1}, {"o", 1},     {"nope", 1}, {"-0", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Read(std::string("[ravlo]\nShow Titles (True-False)=") + c.text +
         "\nDebug Scripts (True-False)=" + c.text + "\n");
    EXPECT_EQ(settings.showTitles, c.value);
    EXPECT_EQ(settings.debugScripts, c.value);
    EXPECT_EQ(scriptState.debugging, c.value);  // the language shows notices by it
    EXPECT_EQ(settings.absent[10], 0);
  }
}

TEST_F(SettingsTest, FullFileGetsOnlyVersionAndAuthor) {
  std::string content = "; hand-edited\r\n[Ravlo]\r\n";
  // Blanks around the key and the value must be ignored, or these keys would be absent.
  for (int i = 0; i < kSettingCount; ++i) content += std::string(kKeys[i]) + " = 77 \r\n";
  content += "Extra=keep me\r\n\r\n[other]\r\nVersion=0\r\n";
  Read(content);
  for (int i = 0; i < kSettingCount; ++i) EXPECT_EQ(settings.absent[i], 0);
  EXPECT_EQ(settings.moveHold, 77);
  WriteSettingsFile(path_.c_str());
  // The offset just past the line end of Extra, before the blank line: new keys join the end of
  // their own section. The Version under [other] must not count as this section's.
  const size_t sectionEnd = content.find("\r\n\r\n[other]") + 2;
  EXPECT_EQ(ReadBytes(path_),
            content.substr(0, sectionEnd) + VersionAndAuthor() + content.substr(sectionEnd));
}

TEST_F(SettingsTest, SentinelValueIsRewrittenWithTheDefault) {
  Read("[ravlo]\nWaveform Hold Time (1/10ths of seconds)=9999\nVersion=1.20\n");
  EXPECT_EQ(settings.waveHold, 150);
  WriteSettingsFile(path_.c_str());
  const std::string written = ReadBytes(path_);
  // Offset 8 is the length of the section line with its line feed, so the sentinel line is
  // replaced where it stood and keeps its line ending.
  EXPECT_EQ(written.find("Waveform Hold Time (1/10ths of seconds)=150\n"), 8u);
  EXPECT_EQ(written.find("9999"), std::string::npos);
}

// After a reset no absent flag is set, so a write without a read adds no defaults.
TEST_F(SettingsTest, WriteBeforeAnyReadWritesOnlyVersionAndAuthor) {
  WriteSettingsFile(path_.c_str());
  EXPECT_EQ(ReadBytes(path_), "[ravlo]\r\n" + VersionAndAuthor());
}

// Paths that are no settings file: defaults, no crash, nothing of the user's lost.
TEST_F(SettingsTest, UnusableFilesGiveDefaultsAndStayIntact) {
  std::filesystem::create_directory(folder_.File("folder.ini"));
  ReadSettingsFile(folder_.File("folder.ini").c_str());
  EXPECT_EQ(settings.colorHold, 130);
  WriteSettingsFile(folder_.File("folder.ini").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(folder_.File("folder.ini")));

  ReadSettingsFile(folder_.File("missing/ravlo.ini").c_str());
  EXPECT_EQ(settings.waveFade, 15);
  WriteSettingsFile(folder_.File("missing/ravlo.ini").c_str());
  EXPECT_FALSE(std::filesystem::exists(folder_.File("missing")));

  // The length 17 is explicit because the bytes include zeros, which would end a plain C string.
  // The literal is split after \x7f since the E would otherwise be read as another hex digit.
  const std::string binary(
      "\x7f"
      "ELF\0\0\x01[ravlo\xff\n\0=",
      17);
  Read(binary);
  EXPECT_EQ(settings.letterBoxPercent, 100);
  WriteSettingsFile(path_.c_str());
  const std::string written = ReadBytes(path_);
  // The defaults go after the original bytes, which must survive unchanged.
  EXPECT_EQ(written.substr(0, binary.size()), binary);
  EXPECT_NE(written.find("Letter Box Percentage (10-100)=100"), std::string::npos);
}

}  // namespace
