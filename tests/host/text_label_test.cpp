// The hosts' text labeller reads its text as UTF-8, as the file and script names it shows are: a
// name with accents or other scripts is drawn as its characters, not as the bytes that form them.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/common/text_label.h"

// Valid sequences of each length give their character; a byte that starts none (a cut sequence,
// an overlong form, a surrogate, a byte UTF-8 never uses) stands alone as its Latin-1 character.
TEST(TextLabel, TextIsReadAsUtf8CharacterByCharacter) {
  struct Case {
    const char* text;
    uint32_t character;
    size_t length;
  };
  const Case cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE6\x97\xA5", 0x65E5, 3},
      {"\xF0\x9F\x8E\xB5", 0x1F3B5, 4},
      {"\xC3", 0xC3, 1},
      {"\xE6\x97", 0xE6, 1},
      {"\xC0\x80", 0xC0, 1},
      {"\xED\xA0\x80", 0xED, 1},
      {"\xF4\x90\x80\x80", 0xF4, 1},
      {"\xFF", 0xFF, 1},
      {"\xA9", 0xA9, 1},
  };
  for (const Case& c : cases) {
    size_t at = 0;
    EXPECT_EQ(NextCharacter(c.text, &at), c.character) << c.text;
    EXPECT_EQ(at, c.length) << c.text;
  }
}

// "é" written in UTF-8 is drawn, and measured, as the one letter it is: like the same letter
// given as its Latin-1 byte, and as wide as "e".
TEST(TextLabel, AnAccentedLetterIsDrawnAsOneLetter) {
  TextLabeller* labeller = OpenTextLabeller(20);
  if (labeller == nullptr) GTEST_SKIP() << "no font found";
  EXPECT_EQ(TextAdvance(labeller, "caf\xC3\xA9"), TextAdvance(labeller, "cafe"));
  auto drawn = [&](const std::string& text) {
    std::vector<uint32_t> pixels(64 * 32, 0);
    DrawLabel(labeller, pixels.data(), 64, 32, 64, 2, 24, text, 0xFFFFFF);
    return pixels;
  };
  EXPECT_EQ(drawn("caf\xC3\xA9"), drawn("caf\xE9"));
  EXPECT_NE(drawn("caf\xC3\xA9"), drawn("cafe"));
  CloseTextLabeller(labeller);
}

// Whether any installed font draws the character.
static bool SomeFontHas(uint32_t character) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, character);
  FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, fields);
  const bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(fields);
  FcCharSetDestroy(set);
  FcPatternDestroy(pattern);
  return found;
}

// A device's localised name in Chinese ("内置", built-in) has no glyphs in DejaVu Sans: drawn
// with its "missing glyph" box, both characters would look the same. They are drawn in a font
// that has them instead, each as itself, and a character no font has still takes its box's room.
TEST(TextLabel, CharactersOutsideTheFontAreDrawnInOneThatHasThem) {
  TextLabeller* labeller = OpenTextLabeller(20);
  if (labeller == nullptr) GTEST_SKIP() << "no font found";
  if (!SomeFontHas(0x5185)) GTEST_SKIP() << "no font with Chinese characters is installed";
  auto drawn = [&](const std::string& text) {
    std::vector<uint32_t> pixels(64 * 32, 0);
    DrawLabel(labeller, pixels.data(), 64, 32, 64, 2, 24, text, 0xFFFFFF);
    return pixels;
  };
  const std::string inner = "\xE5\x86\x85", set = "\xE7\xBD\xAE";  // U+5185, U+7F6E
  EXPECT_NE(drawn(inner), drawn(set));
  EXPECT_NE(drawn(inner), std::vector<uint32_t>(64 * 32, 0));
  EXPECT_GE(TextAdvance(labeller, inner + set), 2 * TextAdvance(labeller, "e"));
  // The same label again (as every frame draws it) comes out the same.
  EXPECT_EQ(drawn(inner + set), drawn(inner + set));
  const std::string unassigned = "\xF3\xB0\x80\x80";  // U+F0000, private use: no font of ours
  EXPECT_GT(TextAdvance(labeller, unassigned), 0);
  EXPECT_EQ(TextAdvance(labeller, unassigned), TextAdvance(labeller, unassigned));
  CloseTextLabeller(labeller);
}
