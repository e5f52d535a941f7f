// The source reader and tokenizer: where words end, what comments cut, how lines are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "script/reader.h"
#include "tests/script/script_test_support.h"

namespace {

struct TokenCase {
  const char* text;
  bool asFile;         // read from a file; otherwise as the internal text
  const char* tokens;  // the tokens, separated by single spaces
  int lines;           // the line counter at the end
};

const TokenCase kTokenCases[] = {
    {"(set $x(+ 1 2))", false, "( set $x ( + 1 2 ) )", 1},
    {"3DROTATE += -1e3 set$x -.5", false, "3DROTATE += -1e3 set$x -.5", 1},
    {"[$a 1]", false, "[ $a 1 ]", 1},
    {"a\tb\r\nc", false, "a b c", 1},
    {"", false, "", 1},
    {"(a)//b c", false, "( a )", 1},
    // The internal text is one line however many line breaks it holds; "//" cuts all the rest.
    {"(declare init (set $a 1))\n(declare move // x\n (set $b 2))", false,
     "( declare init ( set $a 1 ) ) ( declare move", 1},
    {"\xC3\xA9t\xC3\xA9 x", false, "\xC3\xA9t\xC3\xA9 x", 1},
    {"", true, "", 0},
    {"// only\n\n// comments\n", true, "", 3},
    {"(set $x 1) // comment\n// whole line\n", true, "( set $x 1 )", 2},
    {"(set $x// note\n1)", true, "( set $x1 )", 2},
    {"$x\n1", true, "$x 1", 2},
    {"a b\n\n\nc", true, "a b c", 4},
    // A byte-order mark at the very start of a file is dropped; a file of nothing else is empty.
    // Anywhere else, in the internal text too, and when only its first bytes stand at the start,
    // its bytes are word characters.
    {"\xEF\xBB\xBF(set $x 1)\n2", true, "( set $x 1 ) 2", 2},
    {"\xEF\xBB\xBF// note\n(declare a 1)", true, "( declare a 1 )", 2},
    {"\xEF\xBB\xBF", true, "", 0},
    {"\xEF\xBB\xBF\n\n", true, "", 2},
    {"\xEF\xBB\xBF\xEF\xBB\xBFx", true, "\xEF\xBB\xBFx", 1},
    {"a\n\xEF\xBB\xBF(b)", true, "a \xEF\xBB\xBF ( b )", 2},
    {"\xEF\xBB(a)", true, "\xEF\xBB ( a )", 1},
    {"\xEF\xBB", true, "\xEF\xBB", 1},
    {"\xEF\n", true, "\xEF", 1},
    {"\xEF\xBB\xBF(a)", false, "\xEF\xBB\xBF ( a )", 1},
};

std::string ReadAllTokens() {
  std::string joined;
  for (const char* token = NextToken(kEndAllowed); token != nullptr;
       token = NextToken(kEndAllowed)) {
    if (!joined.empty()) joined += " ";
    joined += token;
  }
  return joined;
}

class TokenCaseTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenCaseTest, SplitsAsWritten) {
  const TokenCase& c = GetParam();
  ScriptErrorLog log;
  TempFolder directory;
  FILE* file = nullptr;
  if (c.asFile) {
    file = std::fopen(directory.Write("tokens.rms", c.text).c_str(), "r");
    ASSERT_NE(file, nullptr);
  } else {
    SetInternalSource(c.text);
  }
  ResetReader(file);
  EXPECT_EQ(ReadAllTokens(), c.tokens);
  EXPECT_EQ(log.errors.size(), 0u);
  ResetReader(nullptr);
  if (file != nullptr) std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Rembic, TokenCaseTest, testing::ValuesIn(kTokenCases));

TEST(Reader, LineCounterCountsLinesRead) {
  ScriptErrorLog log;
  TempFolder directory;
  for (const TokenCase& c : kTokenCases) {
    FILE* file = nullptr;
    if (c.asFile) {
      file = std::fopen(directory.Write("lines.rms", c.text).c_str(), "r");
    } else {
      SetInternalSource(c.text);
    }
    ResetReader(file);
    ReadAllTokens();
    EXPECT_EQ(ReaderLineCounter(), c.lines) << c.text;
    ResetReader(nullptr);
    if (file != nullptr) std::fclose(file);
  }
}

TEST(Reader, TheEndWhereATokenIsRequiredIsAnError) {
  ScriptErrorLog log;
  SetInternalSource("  ");
  ResetReader(nullptr);
  EXPECT_EQ(NextToken(kTokenRequired), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].message, "Unexpected end of file");
  // The internal text was taken: a second compile without a new text reads nothing.
  SetInternalSource("x");
  ResetReader(nullptr);
  EXPECT_STREQ(NextToken(kEndAllowed), "x");
  ResetReader(nullptr);
  EXPECT_EQ(NextToken(kEndAllowed), nullptr);
}

TEST(Reader, ASecondInternalTextBeforeTheCompileReplacesTheFirst) {
  ScriptErrorLog log;
  SetInternalSource("first");
  SetInternalSource("second");
  ResetReader(nullptr);
  EXPECT_EQ(ReadAllTokens(), "second");
}

}  // namespace
