// The compiler: every compile error with its message and line, the forms that compile, and the
// limits of a script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/builtins.h"
#include "script/evaluator.h"
#include "tests/script/script_test_support.h"

namespace {

// One row of the table below. The message and line are compared only for a row that has a message,
// so a row that compiles carries 0 as its line.
struct CompileCase {
  const char* source;
  const char* message;  // null: the source compiles
  int line;
  // An error inside an array index is followed by "Invalid Array specification".
  bool thenInvalidArray = false;
};

const CompileCase kCompileCases[] = {
    {"", nullptr, 0},
    {"// only a comment\n\n   \n", nullptr, 0},
    {"(declare init)", nullptr, 0},
    {"(DeClArE move (set $x 1))", nullptr, 0},
    {"(declare a (+ 1 foo 2))", nullptr, 0},
    {"(declare a (declare b 5))", nullptr, 0},
    {"(declare sin (sin 1))", nullptr, 0},
    {"(declare a 1) (declare a 2)", nullptr, 0},
    {"(set $x 1)", "Expected 'DECLARE' but got 'set'", 1},
    {"(declare a 1)\nfoo", "Expected '(' but got 'foo'", 2},
    {")", "Expected '(' but got ')'", 1},
    {"(declare 2nd 1)", "Invalid function name", 1},
    {"(declare (set $x 1))", "Invalid function name", 1},
    {"(declare a (+ 1))", "Not enough arguments to function '+' (should be 2-9999)", 1},
    {"(declare a (mod 1 2 3))", "Too many arguments to function '%' (should be 2)", 1},
    {"(declare a (sin))", "Not enough arguments to function 'SIN' (should be 1)", 1},
    {"(declare a (if 1 2 3 4))", "Too many arguments to function 'IF' (should be 2-3)", 1},
    {"(declare a (loop $i 1 2))", "Not enough arguments to function 'LOOP' (should be 4)", 1},
    {"(declare a (- 5))", "Not enough arguments to function '-' (should be 2)", 1},
    {"(declare a (rnd 1 2 3))", "Too many arguments to function 'RND' (should be 0-2)", 1},
    // The inner call's arity is tested first, each when its ")" is read.
    {"(declare a (+ (sin) 1))", "Not enough arguments to function 'SIN' (should be 1)", 1},
    {"(declare a (+ (sin 1)))", "Not enough arguments to function '+' (should be 2-9999)", 1},
    {"\n\n(declare a (sin\n\n\n\n))", "Not enough arguments to function 'SIN' (should be 1)", 7},
    {"(declare a (foo 1))", "Invalid function 'foo'", 1},
    {"(declare a (Min 1 2))", "Invalid function 'Min'", 1},
    {"(declare a $1x)", "Invalid variable '1x'", 1},
    {"(declare a $)", "Invalid variable ''", 1},
    {"(declare a $x-y)", "Invalid variable 'x-y'", 1},
    {"(declare a [x 1])", "Variable required", 1},
    {"(declare a [$1 0])", "Invalid variable '1'", 1},
    {"(declare a [$x 1 2])", "Expected ']'", 1},
    {"(declare a [$x])", "Invalid Array specification", 1},
    {"(declare a [$x foo])", "Invalid Array specification", 1},
    {"(declare a [$x ])", "Invalid Array specification", 1},
    {"(declare a [$x (foo)])", "Invalid function 'foo'", 1, true},
    {"(declare a\n[$x", "Unexpected end of file", 2, true},
    {"(", "Unexpected end of file", 1},
    {"(declare", "Unexpected end of file", 1},
    {"(declare a", "Unexpected end of file", 1},
    {"(declare a\n(+ 1\n2", "Unexpected end of file", 3},
    {"(declare a [$x 1", "Unexpected end of file", 1},
    {"(declare a\n(+ 1 2)\n\n// trailing comment\n", "Unexpected end of file", 4},
    // A comment right after a word takes the line end with it: '$x' runs into '1'.
    {"(declare a (set $x// note\n1))", "Not enough arguments to function 'SET' (should be 2)", 2},
    // A byte-order mark at the start of the file is no part of the script: it is neither a line
    // nor the start of the first word. A second one is an ordinary word.
    {"\xEF\xBB\xBF(declare a 1)", nullptr, 0},
    {"\xEF\xBB\xBF", nullptr, 0},
    {"\xEF\xBB\xBF(set $x 1)", "Expected 'DECLARE' but got 'set'", 1},
    {"\xEF\xBB\xBF\n\nfoo", "Expected '(' but got 'foo'", 3},
    {"\xEF\xBB\xBF(declare a (+ 1))", "Not enough arguments to function '+' (should be 2-9999)", 1},
    {"\xEF\xBB\xBF\xEF\xBB\xBF(declare a 1)", "Expected '(' but got '\xEF\xBB\xBF'", 1},
};

// The fixture holds nothing. It turns each row into a test of its own, so a row that fails does
// not keep the later ones from running.
class CompileCaseTest : public testing::TestWithParam<CompileCase> {};

// Writes the row's source to a file and compiles that, so the rows go through the file reader and
// not through the path for internal text.
TEST_P(CompileCaseTest, GivesItsMessageAndLine) {
  const CompileCase& c = GetParam();
  TempFolder directory;
  const std::string path = directory.Write("case.rms", c.source);
  // The log is never handed to the compiler, so it has to exist before the call whose errors it is
  // to gather.
  ScriptErrorLog log;
  Script* script = CompileScript(path.c_str());
  if (c.message == nullptr) {
    EXPECT_NE(script, nullptr) << c.source;
    // The text after << is evaluated only when the check fails, that is when there is at least one
    // error, so indexing element 0 is in range.
    EXPECT_TRUE(log.errors.empty()) << c.source << ": " << log.errors[0].message;
  } else {
    EXPECT_EQ(script, nullptr) << c.source;
    // This must be an ASSERT: the checks below index errors[0] and errors[1], which exist only if
    // the count is right.
    ASSERT_EQ(log.errors.size(), c.thenInvalidArray ? 2u : 1u) << c.source;
    if (c.thenInvalidArray) {
      // The cause comes first and the complaint about the array second, as the compiler backs out
      // of the index.
      EXPECT_EQ(log.errors[1].message, "Invalid Array specification");
    }
    EXPECT_EQ(log.errors[0].kind, ScriptErrorKind::Compile);
    EXPECT_EQ(log.errors[0].message, c.message) << c.source;
    EXPECT_EQ(log.errors[0].line, c.line) << c.source;
  }
  // For a row that is refused the script is null here, so FreeScript has to accept null.
  FreeScript(script);
}

// The tests are numbered by row, so a row inserted in the middle of the table shifts the number of
// every row after it.
INSTANTIATE_TEST_SUITE_P(Rembic, CompileCaseTest, testing::ValuesIn(kCompileCases));

// Names are matched without regard to case, so "Move" and "move" clash. The second is still stored
// and counted, which gives three blocks, but a lookup by name stops at the first.
TEST(Compiler, BlocksAreKeptInSourceOrderAndTheFirstOfANameIsFound) {
  ScriptErrorLog log;
  Script* script =
      CompileText("(declare init (set $a 1)) (declare Move 2) (declare move (set $a 3))");
  ASSERT_NE(script, nullptr);
  ASSERT_EQ(script->blockCount, 3);
  EXPECT_STREQ(script->blockNames[1], "Move");
  EXPECT_EQ(FindBlock(script, "MOVE"), script->blockCalls[1]);
  EXPECT_EQ(FindBlock(script, "other"), nullptr);
  // RunBlock returns a status and not the block's value: 0 if the block was found, although this
  // one evaluates to 2, and -1 if there is none by that name.
  EXPECT_EQ(RunBlock(script, "move"), 0);
  EXPECT_EQ(GetVariable(script, "a"), 0);  // the first "move" does not set $a
  EXPECT_EQ(RunBlock(script, "init"), 0);
  EXPECT_EQ(GetVariable(script, "A"), 1);
  EXPECT_EQ(RunBlock(script, "missing"), -1);
  // EvaluateCall is the way to a block's value; the first "move" consists of the single operand 2.
  EXPECT_EQ(EvaluateCall(script, FindBlock(script, "move")), 2);
  FreeScript(script);
}

// A variable comes into being where the compiler first reads it, including inside an array index.
// The source gives $b, then $c from the index, then the scalar $X, then $a; $B is $b again. The
// array $x takes no place among these four.
TEST(Compiler, VariablesAreCreatedInSourceOrderAndScalarsAndArraysAreApart) {
  ScriptErrorLog log;
  Script* script = CompileText("(declare a (set $b [$x $c]) (set $X 1) (set $a $B))");
  ASSERT_NE(script, nullptr);
  ASSERT_EQ(script->variableCount, 4);
  // These lookups find existing variables and must not add to the count. The count of 5 further
  // down confirms it, since only "never" is new by then.
  EXPECT_EQ(FindOrCreateVariable(script, "b"), &script->variables[0]);
  EXPECT_EQ(FindOrCreateVariable(script, "c"), &script->variables[1]);
  EXPECT_EQ(FindOrCreateVariable(script, "x"), &script->variables[2]);
  EXPECT_EQ(FindOrCreateVariable(script, "A"), &script->variables[3]);
  EXPECT_EQ(FindOrCreateArray(script, "X")->capacity,
            kArrayMaxElements);  // its storage made at compile time
  // Reading a name the script does not have creates it with the value 0, which is why the count
  // goes from 4 to 5.
  EXPECT_EQ(GetVariable(script, "never"), 0);
  EXPECT_EQ(script->variableCount, 5);
  EXPECT_STREQ(script->symbols->name, "never");  // the newest symbol comes first
  FreeScript(script);
}

// With the log empty, the null result is the only sign of failure, so a caller that wants to tell
// the user about a missing file has to do so itself.
TEST(Compiler, AFileThatCannotBeOpenedGivesNoScriptAndNoMessage) {
  TempFolder directory;
  ScriptErrorLog log;
  EXPECT_EQ(CompileScript((directory.path() + "/missing.rms").c_str()), nullptr);
  EXPECT_TRUE(log.errors.empty());
}

// A file saved by an editor that writes a byte-order mark runs as the same file without one.
TEST(Compiler, AByteOrderMarkChangesNothingTheScriptDoes) {
  // The division by zero is there on purpose: it lets the test compare a runtime error as well as
  // a value.
  const std::string source =
      "(declare init (set $a 2))\n(declare move\n  (set $b (* $a 3))\n  (set $c (/ 1 0)))\n";
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    TempFolder directory;
    ScriptErrorLog log;
    Script* script = CompileScript(directory.Write("marked.rms", mark + source).c_str());
    ASSERT_NE(script, nullptr) << mark;
    ASSERT_EQ(script->blockCount, 2) << mark;
    EXPECT_STREQ(script->blockNames[0], "init") << mark;
    // "init" has to run before "move", which multiplies the $a it sets: 2 * 3 = 6.
    EXPECT_EQ(RunBlock(script, "init"), 0);
    EXPECT_EQ(RunBlock(script, "move"), 0);
    EXPECT_EQ(GetVariable(script, "b"), 6) << mark;
    EXPECT_EQ(log.RuntimeReasons(), std::vector<std::string>{"Divide by Zero (/)"}) << mark;
    FreeScript(script);
  }
}

// A script compiled from a file is named by the path exactly as it was passed in; one compiled
// from text has no path and gets a fixed name.
TEST(Compiler, ScriptsCarryADefaultName) {
  TempFolder directory;
  const std::string path = directory.Write("named.rms", "(declare a 1)");
  ScriptErrorLog log;
  Script* fromFile = CompileScript(path.c_str());
  ASSERT_NE(fromFile, nullptr);
  // Wrapped in std::string so that the characters are compared and not the pointers.
  EXPECT_EQ(std::string(fromFile->name), path);
  Script* internal = CompileText("(declare a 1)");
  ASSERT_NE(internal, nullptr);
  EXPECT_STREQ(internal->name, "Internal");
  FreeScript(fromFile);
  FreeScript(internal);
}

// Builds the deeply nested sources below; a count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Sources at and beyond each limit: the largest that fits compiles, one more is refused with a
// message that says why.
TEST(CompilerLimits, VariablesAndBlocks) {
  ScriptErrorLog log;
  std::string variables = "(declare a";
  // The block's bracket is left open so that the same text can be closed as it stands, with 256
  // variables, or be given a 257th first.
  for (int i = 0; i < 256; ++i) variables += " $v" + std::to_string(i);
  Script* full = CompileText(variables + ")");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->variableCount, 256);
  EXPECT_EQ(CompileText(variables + " $one_more)"), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].message, "Too many variables (a script holds at most 256)");

  // A binding that asks a full script for one more variable gets a cell outside the script.
  log.errors.clear();
  double* spare = FindOrCreateVariable(full, "extra");
  ASSERT_NE(spare, nullptr);
  // The pointer must lie outside the script's array of variables, so that a write through it
  // cannot change one of the 256 real ones. It is also not null, so a binding can store through it
  // as usual.
  EXPECT_TRUE(spare < full->variables || spare >= full->variables + kMaxVariables);
  // The script has long been compiled at this point, so the shortage is reported as a runtime
  // error and names the variable that was asked for.
  ASSERT_EQ(log.RuntimeReasons().size(), 1u);
  EXPECT_EQ(log.RuntimeReasons()[0], "Too many variables (at most 256): 'extra'");
  FreeScript(full);

  log.errors.clear();
  std::string blocks;
  // Each block's value is its own index, so evaluating "b255" to 255 shows that the last block was
  // stored and found under the right name.
  for (int i = 0; i < 256; ++i)
    blocks += "(declare b" + std::to_string(i) + " " + std::to_string(i) + ")";
  Script* allBlocks = CompileText(blocks);
  ASSERT_NE(allBlocks, nullptr);
  EXPECT_EQ(allBlocks->blockCount, 256);
  EXPECT_EQ(EvaluateCall(allBlocks, FindBlock(allBlocks, "b255")), 255);
  FreeScript(allBlocks);
  EXPECT_EQ(CompileText(blocks + "(declare b256 1)"), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].message, "Too many blocks (a script holds at most 256)");
}

TEST(CompilerLimits, NestingDepth) {
  ScriptErrorLog log;
  // 999 nested calls inside a block are the deepest that compile; each negation flips the sign.
  const std::string deepest = "(declare a " + Repeat("(neg ", 999) + "1" + Repeat(")", 999) + ")";
  TempFolder directory;
  Script* script = CompileScript(directory.Write("deep.rms", deepest).c_str());
  ASSERT_NE(script, nullptr);
  // 999 is odd, so the 1 comes out as -1. A level lost or evaluated twice would give 1.
  EXPECT_EQ(EvaluateCall(script, script->blockCalls[0]), -1);
  FreeScript(script);

  // One call more than the source above, which with the block itself makes 1001 levels.
  const std::string tooDeep = "(declare a " + Repeat("(neg ", 1000) + "1" + Repeat(")", 1000) + ")";
  EXPECT_EQ(CompileScript(directory.Write("deeper.rms", tooDeep).c_str()), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].message, "Nesting too deep (more than 1000 levels)");

  // Tens of thousands of open brackets, of calls or of array indexes, end in the same error.
  for (const char* open : {"(+ 1 ", "[$a "}) {
    // The log outlives the loop and still holds the error from the step before.
    log.errors.clear();
    // The brackets are never closed, so the depth limit has to stop the compiler before it reaches
    // the end of the file. At 250000 and 200000 characters these sources are far beyond what
    // internal text may hold, hence the file.
    const std::string flood = "(declare a " + Repeat(open, 50000);
    EXPECT_EQ(CompileScript(directory.Write("flood.rms", flood).c_str()), nullptr) << open;
    // One error is expected for array indexes too. Unlike the table's rows with an error inside an
    // index, this one must not be followed by "Invalid Array specification", let alone once for
    // each open index.
    ASSERT_EQ(log.errors.size(), 1u) << open;
    EXPECT_EQ(log.errors[0].message, "Nesting too deep (more than 1000 levels)") << open;
  }
}

TEST(CompilerLimits, WordLength) {
  ScriptErrorLog log;
  // The '$' counts towards the word: 62 letters and the sign make 63 characters, the longest
  // allowed. The "w" added further down makes it 64.
  const std::string longest(62, 'v');
  Script* script = CompileText("(declare a (set $" + longest + " 4))");
  ASSERT_NE(script, nullptr);
  // Compiling creates the variable but runs nothing, so it is still 0 until the block is run.
  EXPECT_EQ(GetVariable(script, longest.c_str()), 0);
  RunBlock(script, "a");
  EXPECT_EQ(GetVariable(script, longest.c_str()), 4);
  FreeScript(script);
  EXPECT_EQ(CompileText("(declare a (set $" + longest + "w 4))"), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].message, "Word too long (more than 63 characters)");
  EXPECT_EQ(log.errors[0].line, 1);
}

TEST(CompilerLimits, InternalTextLength) {
  ScriptErrorLog log;
  const std::string body = "(declare a 7)";
  // The blanks behind the block mean nothing to the script but count towards the length. The body
  // has 13 characters, so 8178 blanks fill the text to 8191, and one more is refused.
  Script* fits = CompileText(body + std::string(8191 - body.size(), ' '));
  ASSERT_NE(fits, nullptr);
  FreeScript(fits);
  EXPECT_EQ(CompileText(body + std::string(8192 - body.size(), ' ')), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].message, "Script text too long (more than 8191 characters)");
}

// A byte-order mark in front takes no room in the first piece: the pieces split where they do
// without it.
TEST(CompilerLimits, LongFileLinesArriveInPiecesOfTheLineBuffer) {
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    ScriptErrorLog log;
    TempFolder directory;
    // A word that straddles the end of a piece is still one word.
    std::string line = "(declare a (set ";
    // The text before "$xy" is padded to 8190 - 2 = 8188 characters, so a split after character
    // 8190 falls between "$x" and "y". If the word were cut there, set would see three operands
    // instead of two and the script would be refused.
    line += std::string(8190 - 2 - line.size(), ' ') + "$xy 5))\n";
    Script* script = CompileScript(directory.Write("long.rms", mark + line).c_str());
    ASSERT_NE(script, nullptr);
    RunBlock(script, "a");
    EXPECT_EQ(GetVariable(script, "xy"), 5);
    FreeScript(script);
    // Each piece counts as a line of its own.
    const std::string longLine = mark + std::string(10000, ' ') + "foo\n";
    EXPECT_EQ(CompileScript(directory.Write("long2.rms", longLine).c_str()), nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].message, "Expected '(' but got 'foo'");
    // The word is on the first line of the file, but 10000 blanks push it into the second piece.
    // For a file with such long lines the reported number is therefore higher than the one an
    // editor shows.
    EXPECT_EQ(log.errors[0].line, 2);
  }
}

TEST(CompilerLimits, ANulByteInAFileLineIsAnError) {
  ScriptErrorLog log;
  TempFolder directory;
  // The length is given because a plain string literal would end at the NUL. 28 is the 14 bytes of
  // the first line with its newline and 14 more up to the second line's closing bracket.
  const std::string source = std::string("(declare a 1)\n(declare b\0 2)\n", 28);
  // The first block is complete and valid, yet no script is returned: an error anywhere refuses
  // the whole file.
  EXPECT_EQ(CompileScript(directory.Write("nul.rms", source).c_str()), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].message, "NUL byte in the line");
  EXPECT_EQ(log.errors[0].line, 2);
}

}  // namespace

namespace {

// The module's three built-in scripts compile from the internal source into their blocks.
TEST(Compiler, TheBuiltInScriptTextsCompile) {
  // A source with the names of its blocks in the order they are declared; the test compares them
  // by index.
  struct BuiltInText {
    const char* text;
    std::vector<std::string> blocks;
  };
  const BuiltInText texts[] = {
      {"(declare init (set $usePolar 1) (set $useAspect 1) (set $a0 (+ 2 (rnd 16))) (set $a1 (+ "
       ".002 (rnd .02))) (set $a2 (+ .002 (rnd .006)))) (declare move (set $srcRadius (pos (- "
       "$radius $a2))) (set $srcTheta (+ $theta (* $a1 (sin (* $a0 $radius))))))",
       {"init", "move"}},
      {"(declare init (set $useHSV 1) (set $useTime 1)) (declare color (set $h (* $time 0.05)) "
       "(set $v (* $value 2.0)) (set $s (* 2 (- 1 $value))))",
       {"init", "color"}},
      {"(declare init (set $paths 1) (set $steps 256)) (declare newline (set $angle (+ $angle "
       "0.015))) (declare waveform (polar $radius $theta (- (* $step 2.0) 1.0) $mid) (cart $x0 "
       "$y0 $radius (+ $theta $angle)))",
       {"init", "newline", "waveform"}},
  };
  for (const BuiltInText& t : texts) {
    ScriptErrorLog log;
    Script* script = CompileText(t.text);
    ASSERT_NE(script, nullptr) << t.text;
    // The counts must agree before the loop, which indexes the script's names by the length of the
    // expected list.
    ASSERT_EQ(script->blockCount, static_cast<int>(t.blocks.size()));
    for (size_t i = 0; i < t.blocks.size(); ++i) EXPECT_EQ(script->blockNames[i], t.blocks[i]);
    FreeScript(script);
  }
}

TEST(Compiler, TheBuiltInMoveBlockComputesItsFormula) {
  ScriptErrorLog log;
  Script* script = CompileText(
      "(declare init (set $a0 (+ 2 (rnd 16))) (set $a1 (+ .002 (rnd .02))) (set $a2 (+ .002 (rnd "
      ".006)))) (declare move (set $srcRadius (pos (- $radius $a2))) (set $srcTheta (+ $theta (* "
      "$a1 (sin (* $a0 $radius))))))");
  ASSERT_NE(script, nullptr);
  // "init" draws its three constants at random, so the test reads them back and computes the
  // expected results from them.
  RunBlock(script, "init");
  const double a0 = GetVariable(script, "a0");
  const double a1 = GetVariable(script, "a1");
  const double a2 = GetVariable(script, "a2");
  // The constant is 2 plus a random part below 16, so it lies from 2 up to but not including 18.
  EXPECT_GE(a0, 2);
  EXPECT_LT(a0, 18);
  // $a2 is at least .002 and below .008. The radii 0 and 0.001 therefore give a negative
  // difference, which pos turns into 0, while 0.5 and 1.4 stay positive and come through
  // unchanged.
  for (const double radius : {0.0, 0.001, 0.5, 1.4}) {
    // The names are capitalised differently from the script's, which also checks that a binding
    // reaches its variable whatever the case.
    SetVariable(script, "Radius", radius);
    SetVariable(script, "Theta", 0.25);
    // A block's value is that of its last operand, and set yields the value it stored, so this is
    // the new $srcTheta.
    const double last = EvaluateCall(script, FindBlock(script, "move"));
    const double shrunk = radius - a2;
    EXPECT_EQ(GetVariable(script, "SrcRadius"), shrunk >= 0 ? shrunk : 0);
    EXPECT_EQ(GetVariable(script, "SrcTheta"), 0.25 + a1 * std::sin(a0 * radius));
    EXPECT_EQ(last, GetVariable(script, "SrcTheta"));
  }
  FreeScript(script);
}

}  // namespace
