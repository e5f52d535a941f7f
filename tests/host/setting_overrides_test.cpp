// The settings of the command line (--set, --no-titles, --particle-chance): what each spelling
// stores, what is refused, and the copy of the settings file a run reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/setting_overrides.h"

namespace {

// Feeds short word lists to the command-line override parser and compares the outcome with tables
// of expected results. Parse puts the parser's result, stored overrides and error text into one
// Parsed, starting from an empty override list, so no row sees what another stored.
struct Parsed {
  OverrideOption result;
  SettingOverrides overrides;
  std::string error;
};

// The words are taken by value because argv needs writable characters, and its pointers stay valid
// only while this copy lives. The option itself is at index 0, with no program name before it.
Parsed Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  Parsed parsed{OverrideOption::kNotOne, {}, ""};
  int i = 0;
  parsed.result = ReadOverrideOption(static_cast<int>(argv.size()), argv.data(), &i,
                                     &parsed.overrides, &parsed.error);
  return parsed;
}

TEST(SettingOverrides, EachSpellingStoresTheValueAsTheModuleReadsIt) {
  struct Case {
    std::vector<std::string> words;
    std::string key, value;
  };
  // Keys match here without regard to case, outer spaces or the bracketed suffix: " show titles =
  // ON " is stored under the full key as "True".
  const Case cases[] = {
      {{"--no-titles"}, "Show Titles (True-False)", "False"},
      {{"--set", "Show Titles (True-False)=False"}, "Show Titles (True-False)", "False"},
      {{"--set", " show titles =  ON "}, "Show Titles (True-False)", "True"},
      {{"--set", "Debug Scripts=1"}, "Debug Scripts (True-False)", "True"},
      {{"--particle-chance", "100"}, "Particle Chance per Frame (0-100)", "100"},
      {{"--set", "Letter Box Percentage (10-100)=10"}, "Letter Box Percentage (10-100)", "10"},
      // 9999 is the module's text for a missing value; written so, the run would get the default.
      {{"--set", "Waveform Hold Time=9999"}, "Waveform Hold Time (1/10ths of seconds)", "09999"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.words);
    ASSERT_EQ(parsed.result, OverrideOption::kTaken) << c.words.back() << ": " << parsed.error;
    // Must be fatal, since the checks below index element 0.
    ASSERT_EQ(parsed.overrides.size(), 1u);
    EXPECT_EQ(parsed.overrides[0].key, c.key) << c.words.back();
    EXPECT_EQ(parsed.overrides[0].value, c.value) << c.words.back();
  }
}

TEST(SettingOverrides, WrongKeysAndValuesAreRefusedWithWhatTheyTake) {
  struct Case {
    std::vector<std::string> words;
    std::string says;
  };
  // The number rows include near misses: 6001 is one above its limit, -1 one below. "1e2" is
  // refused although it would equal 100.
  const Case cases[] = {
      {{"--set", "Titles=False"}, "unknown setting \"Titles\""},
      {{"--set", "Show Titles (True-False)=maybe"}, "give True or False"},
      {{"--set", "Colormap Fade Time (1/10ths of seconds)=6001"}, "from 10 to 6000"},
      {{"--set", "Movemap Hold Time (1/10ths of seconds)=abc"}, "from 10 to 36000"},
      {{"--set", "Show Titles (True-False)"}, "KEY=VALUE"},
      {{"--set", "=1"}, "unknown setting \"\""},
      {{"--particle-chance", "-1"}, "from 0 to 100"},
      {{"--particle-chance", "1e2"}, "from 0 to 100"},
      {{"--particle-chance"}, "needs a value"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.words);
    EXPECT_EQ(parsed.result, OverrideOption::kBad) << c.words.back();
    EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
  }
  // Another option's word gives kNotOne, distinct from the kBad of a malformed override.
  EXPECT_EQ(Parse({"--settings", "x.ini"}).result, OverrideOption::kNotOne);
}

}  // namespace
