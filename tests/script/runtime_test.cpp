// The evaluator's surroundings: the integer conversion, array storage, the built-in table, the
// audio built-ins, "ECHO", "RND"'s draws, and how errors reach the notice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_features.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "script/arrays.h"
#include "script/builtins.h"
#include "script/evaluator.h"
#include "tests/script/script_test_support.h"

namespace {

// Compiles "(declare a EXPR)" from the internal source and evaluates it once.
double Evaluate(const std::string& expression, Script** keep = nullptr) {
  // The expression becomes the only block of the script, so its call sits at index 0 of
  // blockCalls.
  Script* script = CompileText("(declare a " + expression + ")");
  if (script == nullptr) {
    ADD_FAILURE() << "does not compile: " << expression;
    return 0;
  }
  const double value = EvaluateCall(script, script->blockCalls[0]);
  // With keep, the script passes to the caller, who must free it; otherwise it is freed here, once
  // the value has been taken out.
  if (keep != nullptr) {
    *keep = script;
  } else {
    FreeScript(script);
  }
  return value;
}

struct ConversionCase {
  double value;
  int32_t expected;
};

// The fraction is cut toward zero and the low 32 bits of the whole number are kept as a signed
// value: 4294967301 gives 5, and -2147483649 wraps to 2147483647. The largest double below 2^63 is
// 2^63 - 1024, hence -1024. From 2^63 upward, and for NaN and the infinities, the result is 0.
TEST(ToInt32, TruncatesAndWrapsAndMapsTheUndefinedCasesToZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ConversionCase cases[] = {
      {0, 0},
      {-1.9, -1},
      {1.9, 1},
      {4294967296.0 + 5, 5},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {2147483647.9, INT32_MAX},  // either side of the edge of the 32-bit conversion
      {-2147483648.9, INT32_MIN},
      {-2147483649.0, INT32_MAX},
      {4294967295.9, -1},
      {9223372036854774784.0, -1024},  // the largest double below 2^63
      {9223372036854775808.0, 0},      // 2^63
      {-9223372036854775808.0, 0},
      {1e300, 0},
      {nan, 0},
      {inf, 0},
      {-inf, 0},
  };
  for (const ConversionCase& c : cases) EXPECT_EQ(ToInt32(c.value), c.expected) << c.value;
}

TEST(Arrays, GrowInStepsOf32UpTo4096AndKeepTheirElements) {
  // Made before the script, because its constructor resets the script state.
  ScriptErrorLog log;
  Script* script = CompileText("");
  NumArray* array = FindOrCreateArray(script, "a");
  EXPECT_EQ(array->capacity, 0);
  // Reading grows the array just as writing does. The new capacity is the next multiple of 32
  // above the index: 5 gives 32, 100 gives 128 and 4095 gives 4096.
  EXPECT_EQ(ReadElement(array, 5), 0);
  EXPECT_EQ(array->capacity, 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(array->elements[i], 0);
  *ElementCell(array, 31) = 7;
  EXPECT_EQ(ReadElement(array, 100), 0);
  EXPECT_EQ(array->capacity, 128);
  // The index 31.5 is cut to 31, and the 7 stored there has survived the growth from 32 to 128.
  EXPECT_EQ(ReadElement(array, 31.5), 7);
  *ElementCell(array, 4095) = 2;
  EXPECT_EQ(array->capacity, 4096);
  EXPECT_EQ(ReadElement(array, 4095), 2);
  // Array names ignore case, so "A" finds the existing array instead of making a second one.
  EXPECT_EQ(FindOrCreateArray(script, "A"), array);
  FreeScript(script);
}

TEST(Arrays, IndexesOutOfRangeReachOnlyTheScratchCell) {
  ScriptErrorLog log;
  Script* script = CompileText("");
  NumArray* array = FindOrCreateArray(script, "a");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // -0.5 is out of range although cutting it toward zero would give 0, and 4294967295 would be -1
  // if wrapped to 32 bits. The array stays at capacity 0 for each of them.
  for (double index : {4096.0, -0.5, -1.0, 1e9, 4294967296.0 - 1}) {
    double* cell = ElementCell(array, index);
    // From the second pass on, this shows that the scratch cell is cleared on each access, since
    // the pass before left 99 in it.
    EXPECT_EQ(*cell, 0) << index;
    *cell = 99;  // lost by the next out-of-range access
    EXPECT_EQ(array->capacity, 0) << index;
  }
  EXPECT_EQ(ReadElement(array, 5000), 0);
  // NaN counts as index 0, a real element. Whichever argument is evaluated first grows the array,
  // and the other then finds the same cell.
  EXPECT_EQ(ElementCell(array, nan), ElementCell(array, 0.0));
  FreeScript(script);
}

// Words match whole and without regard to case: neither "si" nor "sin2" finds SIN, and an unknown
// or empty word gives -1. Where two names share an id, the lookup by id returns the earlier entry,
// so 29 gives "%" and not "MOD".
TEST(BuiltinTable, LookupsFollowTheTableOrder) {
  struct Lookup {
    const char* word;
    int32_t id;
  };
  const Lookup lookups[] = {
      {"mod", 29}, {"MOD", 29}, {"Mod", 29}, {"%", 29},    {"declare", 1},   {"Block", 37},
      {"=", 34},   {"==", 9},   {"!", 8},    {"!=", 10},   {"&&", 6},        {"&", 44},
      {"||", 7},   {"|", 45},   {"<<", 46},  {"<", 11},    {"3dRotate", 56}, {"3DSETUP", 55},
      {"min", -1}, {"sqr", -1}, {"", -1},    {"sin2", -1}, {"si", -1},
  };
  for (const Lookup& l : lookups) EXPECT_EQ(FindBuiltinByName(l.word), l.id) << l.word;
  EXPECT_STREQ(FindBuiltinById(29)->name, "%");
  EXPECT_STREQ(FindBuiltinById(1)->name, "DECLARE");
  EXPECT_STREQ(FindBuiltinById(34)->name, "=");
  EXPECT_EQ(FindBuiltinById(0), nullptr);
  EXPECT_EQ(FindBuiltinById(57), nullptr);
  std::set<int32_t> ids;
  int entries = 0;
  // An entry with id 0 ends the table, which is also why looking up id 0 finds nothing.
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry, ++entries) {
    ids.insert(entry->id);
    EXPECT_NE(entry->handler, nullptr) << entry->name;
  }
  EXPECT_EQ(entries, 57);
  EXPECT_EQ(ids.size(), 56u);  // "%" and "MOD" share id 29
  // With 56 distinct ids, a least of 1 and a greatest of 56 prove that no id in between is
  // missing.
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 56);
}

// The four ramps make a read's value reveal its index: the left wave runs from -128 to 127 twice,
// the right wave climbs from 0 to 127 in steps of four samples, the left spectrum rises from -128
// to 127 and the right one falls from 127 to 0.
class AudioBuiltins : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 512; ++i) {
      leftWave[i] = static_cast<int8_t>(i % 256 - 128);
      rightWave[i] = static_cast<int8_t>(i / 4);
    }
    for (int i = 0; i < 256; ++i) {
      leftSpectrum[i] = static_cast<int8_t>(i - 128);
      rightSpectrum[i] = static_cast<int8_t>(127 - i / 2);
    }
  }
  // The audio state outlives a test, so it is cleared for whatever runs next.
  void TearDown() override { ResetAudioState(); }
  int8_t leftWave[512];
  int8_t rightWave[512];
  int8_t leftSpectrum[256];
  int8_t rightSpectrum[256];
};

TEST_F(AudioBuiltins, ReadZeroBeforeTheFirstFrame) {
  ScriptErrorLog log;
  ResetAudioState();
  for (const char* call : {"(lwave 0.5)", "(rwave 1)", "(lspect 0)", "(rspect 2)"}) {
    EXPECT_EQ(Evaluate(call), 0) << call;
  }
}

// A position is scaled by the last index, 511 for waves and 255 for spectra, and the byte found
// there is divided by 256. So (rspect 0.5) reads index 127, which holds 127 - 63 = 64, and gives
// 0.25.
TEST_F(AudioBuiltins, IndexAcrossTheArrayAndClampAtItsEnds) {
  ScriptErrorLog log;
  ComputeAudioFeatures(leftWave, rightWave, leftSpectrum, rightSpectrum);
  struct Read {
    const char* call;
    double expected;
  };
  const Read reads[] = {
      {"(lwave 0)", -0.5},  // the byte 0x80
      {"(lwave 1)", (511 % 256 - 128) / 256.0},
      {"(lwave 2)", (511 % 256 - 128) / 256.0},
      {"(lwave -1)", -0.5},
      {"(lwave 0.5)", (255 % 256 - 128) / 256.0},  // ToInt32(255.5) = 255
      {"(rwave 1)", 127 / 256.0},
      {"(rwave (sqrt -1))", 0},
      {"(lspect 1)", 127 / 256.0},
      {"(lspect 0)", -0.5},
      {"(rspect 0.5)", (127 - 127 / 2) / 256.0},  // ToInt32(127.5) = 127
      {"(rspect 9)", (127 - 255 / 2) / 256.0},
  };
  // Exact comparison works because dividing a byte by 256 loses nothing in a double.
  for (const Read& r : reads) EXPECT_EQ(Evaluate(r.call), r.expected) << r.call;
}

void CollectEcho(const char* text, void* context) {
  static_cast<std::string*>(context)->append(text);
}

TEST(Echo, WritesSixDecimalsAndYieldsItsOperand) {
  ScriptErrorLog log;
  std::string echoed;
  PlatformSetEchoHandler(CollectEcho, &echoed);
  EXPECT_EQ(Evaluate("(echo 2.5)"), 2.5);
  // 1e20 is exactly representable as a double, so its printed digits are all exact.
  EXPECT_EQ(Evaluate("(echo (- 0 1e20))"), -1e20);
  // Detached while echoed still exists, since the handler holds its address.
  PlatformSetEchoHandler(nullptr, nullptr);
  EXPECT_EQ(echoed, "2.500000\n-100000000000000000000.000000\n");
}

// A divisor is evaluated twice, so an RND inside it advances the generator two steps. Each half
// compares the state a script leaves with that of bare NextRandom calls from the same seed.
TEST(Random, OneDrawPerCallAndTwoForADivisor) {
  ScriptErrorLog log;
  SeedRandom(7);
  Evaluate("(rnd 1 2)");
  RandomState once = randomState;
  SeedRandom(7);
  NextRandom();
  EXPECT_EQ(once.state, randomState.state);

  SeedRandom(7);
  Evaluate("(/ 1 (rnd 1 2))");
  const RandomState afterDivide = randomState;
  SeedRandom(7);
  NextRandom();
  NextRandom();
  EXPECT_EQ(afterDivide.state, randomState.state);
}

// Holds copies, so the texts can be compared after the handler has returned.
struct Notice {
  std::string title;
  std::string text;
};

void CollectNotice(const char* title, const char* text, void* context) {
  static_cast<std::vector<Notice>*>(context)->push_back({title, text});
}

class Notices : public testing::Test {
 protected:
  void SetUp() override { PlatformSetWarningHandler(CollectNotice, &notices); }
  // Runs even when a failed ASSERT leaves the test early, so neither the pointer to notices nor
  // the debugging switch reaches the next test.
  void TearDown() override {
    PlatformSetWarningHandler(nullptr, nullptr);
    SetScriptDebugging(false);
  }
  std::vector<Notice> notices;
};

TEST_F(Notices, AreShownOnlyWhenScriptDebuggingIsOn) {
  ScriptErrorLog log;
  TempFolder directory;
  const std::string path = directory.Write("bad.rms", "(declare a\n(foo 1))");
  SetScriptDebugging(true);
  EXPECT_EQ(CompileScript(path.c_str()), nullptr);
  EXPECT_EQ(CompileText("(declare a (sin))"), nullptr);
  // Both divisions by zero yield 0 and the invalid SET still yields its value, so the sum is 0 + 0
  // + 2. Three runtime notices join the two compile notices, making five.
  EXPECT_EQ(Evaluate("(+ (/ 1 0) (% 1 0) (set 1 2))"), 2);
  ASSERT_EQ(notices.size(), 5u);
  EXPECT_EQ(notices[0].title, "Rembic Compile Error");
  EXPECT_EQ(notices[0].text, "Script: " + path + "\nLine: 2\n\nInvalid function 'foo'");
  EXPECT_EQ(notices[1].text,
            "Script: Internal\nLine: 1\n\nNot enough arguments to function 'SIN' (should be 1)");
  EXPECT_EQ(notices[2].title, "Rembic Runtime Error");
  EXPECT_EQ(notices[2].text, "Sciprt: Internal\n\nDivide by Zero (/)");
  EXPECT_EQ(notices[3].text, "Sciprt: Internal\n\nDivide by Zero (Mod)");
  EXPECT_EQ(notices[4].text, "Sciprt: Internal\n\nInvalid LValue");

  // Off: nothing is shown, the results are the same, and the hook still hears every error.
  notices.clear();
  log.errors.clear();
  SetScriptDebugging(false);
  EXPECT_EQ(CompileScript(path.c_str()), nullptr);
  EXPECT_EQ(Evaluate("(+ (/ 1 0) (% 1 0) (set 1 2))"), 2);
  EXPECT_TRUE(notices.empty());
  // One compile error from the file and three runtime errors from the sum.
  EXPECT_EQ(log.errors.size(), 4u);
}

// A script deep in folders: the compile notice still ends with the whole message.
TEST_F(Notices, ACompileNoticeShowsALongPathAndTheWholeMessage) {
  ScriptErrorLog log;
  TempFolder directory;
  std::string folder = directory.path();
  for (int depth = 0; depth < 8; ++depth) {
    // Eight names of 200 letters and their slashes add 1608 characters to the path, more than the
    // 1023 at which a runtime notice is cut. The folders are made one by one because
    // create_directory does not create missing parents.
    folder += "/" + std::string(200, static_cast<char>('a' + depth));
    ASSERT_TRUE(std::filesystem::create_directory(folder)) << folder;
  }
  const std::string word(63, 'w');
  const std::string path = folder + "/deep.rms";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "(declare a (%s 1))", word.c_str());
  // Closing flushes the buffered text, which the compiler must find in the file.
  std::fclose(file);
  SetScriptDebugging(true);
  EXPECT_EQ(CompileScript(path.c_str()), nullptr);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "Script: " + path + "\nLine: 1\n\nInvalid function '" + word + "'");
}

TEST_F(Notices, RuntimeMessagesNameTheScriptAndLongMessagesAreCut) {
  ScriptErrorLog log;
  SetScriptDebugging(true);
  Script* script = CompileText("(declare a (/ 1 0))");
  ASSERT_NE(script, nullptr);
  const std::string longName(2000, 'n');
  // The script merely points at these characters, so longName has to live until the script is done
  // with them.
  script->name = longName.c_str();
  RunBlock(script, "a");
  ASSERT_EQ(notices.size(), 1u);
  // The cut falls inside the name: the 8 characters of the prefix and 1015 of the 2000 letters
  // make 1023, and the reason is lost.
  EXPECT_EQ(notices[0].text.size(), 1023u);
  EXPECT_EQ(notices[0].text.substr(0, 8), "Sciprt: ");
  FreeScript(script);
}

}  // namespace
