// The move block's native entry against the tree walk: every pixel gives the same source, every
// variable and array element ends with the same bits (a NaN kept as the one NaN of kept_value.h),
// ECHO prints the same and the same runtime errors are reported,
// for the library's move scripts and for blocks made to reach each way the code computes a call,
// including those it leaves to their handlers, the work budget and the limit of its registers.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "move_fixture.h"
#include "platform/random.h"
#include "script/errors.h"
#include "script/kept_value.h"
#include "script/native_blocks.h"
#include "script/script_state.h"
#include "script/work_budget.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  double x, y;
};

// Inside the picture, on its edges, and the values a move block must carry through unchanged.
const std::vector<Point> kPoints = {
    {0, 0},         {0.5, -0.25},  {-0.0, 0.75},       {-1, 1},
    {1, -1},        {0.001, 1e-9}, {-0.3125, -0.6875}, {1e300, -1e-300},
    {-1e-310, 0.5}, {0.25, 0.0},   {0.875, -0.0625},   {-0.5, 0.5}};

// What one run leaves behind: the bits of each pixel's source and of every variable and array
// element after it, the runtime errors in order and what ECHO printed.
struct PixelRun {
  std::vector<uint64_t> bits;
  std::vector<std::string> errors;
  std::string echoed;
  bool native = false;
};

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void RecordError(const ScriptErrorReport& report, void* context) {
  static_cast<PixelRun*>(context)->errors.push_back(report.message);
}

void RecordEcho(const char* text, void* context) {
  static_cast<PixelRun*>(context)->echoed += text;
}

void RecordState(const Script* script, PixelRun& run) {
  for (int32_t i = 0; i < script->variableCount; ++i)
    run.bits.push_back(Bits(script->variables[i]));
  for (const Symbol* symbol = script->symbols; symbol != nullptr; symbol = symbol->next) {
    if (symbol->kind != SymbolKind::Array) continue;
    for (int32_t i = 0; i < symbol->array->capacity; ++i)
      run.bits.push_back(Bits(symbol->array->elements[i]));
  }
}

class NativeMoveBlockTest : public MoveTest {
 protected:
  // Compiles and binds the script afresh (from a file, or text when path is null) with the random
  // generator at the same seed, and runs every point through MovePixel, natively or by the walk;
  // within a frame of work when framed is set.
  PixelRun Run(const char* path, const char* text, bool native, bool framed = false) {
    PixelRun run;
    ResetModuleState();
    SetScriptErrorHook(RecordError, &run);
    PlatformSetEchoHandler(RecordEcho, &run);
    SeedRandom(7);
    scriptState.interpretOnly = native ? 0 : 1;
    if (path == nullptr) SetInternalSource(text);
    Script* script = CompileScript(path);
    EXPECT_NE(script, nullptr) << (path != nullptr ? path : text);
    if (script == nullptr) return run;
    BindMoveScript(script);
    run.native = script->native.entry != nullptr;
    if (framed) BeginFrameWork(script, 64, 48);
    for (const Point& p : kPoints) {
      double x = p.x, y = p.y;
      MovePixel(script, x, y);
      run.bits.push_back(Bits(x));
      run.bits.push_back(Bits(y));
      run.bits.push_back(OutOfWork(script) ? 1 : 0);
      RecordState(script, run);
    }
    if (framed) EndFrameWork(script);
    scriptState.interpretOnly = 0;
    SetScriptErrorHook(nullptr, nullptr);
    PlatformSetEchoHandler(nullptr, nullptr);
    FreeScript(script);
    return run;
  }

  // Both runs agree bit for bit; the native one ran natively where this build has native code.
  void ExpectSameAsTheWalk(const char* path, const char* text, bool expectNative = true,
                           bool framed = false) {
    const std::string what = std::string(path != nullptr ? path : text).substr(0, 160);
    const PixelRun walk = Run(path, text, false, framed);
    const PixelRun native = Run(path, text, true, framed);
    EXPECT_FALSE(walk.native) << what;
    EXPECT_EQ(native.native, kNativeBlocks && expectNative) << what;
    EXPECT_EQ(native.bits, walk.bits) << what;
    EXPECT_EQ(native.errors, walk.errors) << what;
    EXPECT_EQ(native.echoed, walk.echoed) << what;
  }
};

TEST_F(NativeMoveBlockTest, EveryLibraryMoveScriptMatchesTheTreeWalk) {
  const std::string root = RAVLO_SOURCE_DIR;
  int scripts = 0;
  for (const std::string& folder : {root + "/Moves", root + "/tests/golden/library/Moves"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      ExpectSameAsTheWalk(entry.path().c_str(), nullptr);
      ++scripts;
    }
  }
  EXPECT_GT(scripts, 0);
}

// Each block reaches one way of computing a call; the comment says what it shows.
TEST_F(NativeMoveBlockTest, BlocksOfEveryKindOfCallMatchTheTreeWalk) {
  const char* const kBlocks[] = {
      // Folds of more than two operands, numbers and variables combined from where they are.
      "(declare move (set $srcX (+ $x 1.5 $y -2)) (set $srcY (* $y $x 3 $y)))",
      "(declare move (set $srcX (- $x (* $y 0.5))) (set $srcY (- 0.25 $x)))",
      // A number or variable read after a call beside it that changes nothing...
      "(declare move (set $srcX (+ $x (* $y (sin $x)))) (set $srcY (* 2 (cos (+ $x $y)))))",
      // ...but before one that assigns: $a is 1 when it is read.
      "(declare move (set $a 1) (set $srcX (+ $a (set $a 5))) (set $srcY $a))",
      "(declare move (set $srcY (* $x (+ $y (set $x 3)))) (set $srcX $x))",
      // POS keeps -0 and gives +0 for NaN and negative values.
      "(declare move (set $srcX (pos $x)) (set $srcY (pos (- $y 0.5))) (set $n (pos (/ 0 0))))",
      // Every other value operation through its Apply, one operand or a fold of comparisons.
      "(declare move (set $srcX (neg (abs (sqrt (exp (log (atan (tan (cos (sin $x))))))))))"
      " (set $srcY (+ (trunc $y) (sign $y) (! $x) (< $x $y) (<= $x $x) (> $x $y) (>= $y $x)"
      " (== $x $y) (!= $x $y))))",
      // Inputs are read from registers until assigned, then from their cells.
      "(declare move (set $radius 5) (set $srcRadius (+ $radius $x)) (set $srcTheta $theta)"
      " (set $x 7) (set $srcY (+ $srcX $y $x)))",
      // Registers live across calls: values below the call are kept in the frame.
      "(declare move (set $srcX (+ $x (* $y (+ (sin $x) (cos $y) (sin (+ $x (* $y (cos $x))))))))"
      " (set $srcY (- (* $x (sin $y)) (+ $y (cos (* $x (sin (* $y 2))))))))",
      // Calls left to their handlers: division (and its error), IF, WRAP, the random numbers.
      "(declare move (set $srcX (/ $x $y)) (set $srcY (/ $y 0))"
      " (if (> $x 0) (set $srcX (+ $srcX 1)) (set $srcX (- $srcX 1))) (set $w (wrap $y -0.5 0.5))"
      " (set $r (rnd 10)))",
      // Loops, whose pass count the block starts, arrays and compound assignments.
      "(declare move (set $s 0) (loop $i 0 9 (set [$sq $i] (* $i $x))) (set $srcX [$sq 7])"
      " (+= $s [$sq 3]) (set $srcY (+ $s (while (< $s 3) (+= $s 1)))))",
      "(declare move (set [$a 2] $x) (set $srcX (+ [$a 2] (* [$a 1] $y))) (*= $srcY 2))",
      // Nested sequences, an empty one, a block of plain values, and a number as the last value.
      "(declare move (block (set $srcX $y) (block)) (set $srcY (block $x (set $t 2) $t)) 4)",
      "(declare move)",
      // A chained block of assignments (each runs the next under the walk).
      "(declare move (set $a (+ $x 1)) (set $b (* $a 2)) (set $c (- $b $y)) (set $srcX (sin $c))"
      " (set $srcY (cos $a)))",
      // Two NaNs of opposite signs: which one an operation keeps depends on which operand the
      // processor sees first, and for "*" and "+" the compiler chooses that for the walk.
      "(declare move (set $a (* (neg (sqrt -1)) (sqrt -1))) (echo $a))",
      "(declare init (set $b (neg (sqrt -1)))) (declare move (set $srcx (+ $b (sqrt -1))))",
      // IF: a loop in a branch and one after it count their passes as the walk does; an IF of
      // two operands gives 0 when the condition is 0.
      "(declare move (if (> $x 0) (loop $i 0 3 (+= $n 1))) (set $srcx $n)"
      " (loop $j 0 2 (+= $n 1)) (set $srcy (if (< $x 0) 2)))",
      "(declare move (set $srcx (if $y (wrap (* $x 3)) (wrap $x -1 1))) (set $srcy (wrap $y)))",
      // The polar form.
      "(declare init (set $usePolar 1)) (declare move (set $srcRadius (pos (- $radius 0.1)))"
      " (set $srcTheta (+ $theta (* 0.3 (sin (* 4 $radius))))))",
  };
  for (const char* block : kBlocks) ExpectSameAsTheWalk(nullptr, block);
}

// Whatever the NaN an operation makes, the one a script stores or prints is the kept NaN, by the
// walk and natively: assignments of every kind, a value an assignment gives, and ECHO.
TEST_F(NativeMoveBlockTest, EveryNaNKeptIsTheOneNaN) {
  const char* const kBlocks[] = {
      "(declare move (set $a (* (neg (sqrt -1)) (sqrt -1))) (echo $a) (echo (neg (sqrt -1))))",
      "(declare init (set $b (neg (sqrt -1)))) (declare move (set $a (+ $b (sqrt -1))) (echo $a))",
      ("(declare move (set $a (neg (sqrt -1))) (set [$m 1] (neg (sqrt -1))) (set $a [$m 1])"
       " (echo (set $c (neg (log -1)))))"),
      "(declare move (set $a 1) (*= $a (neg (sqrt -1))) (echo $a))",
      "(declare move (set $c 0) (+= $c (neg (sqrt -1))) (set $a $c) (echo $c))",
  };
  for (const char* block : kBlocks) {
    for (bool native : {false, true}) {
      const PixelRun run = Run(nullptr, block, native);
      for (const uint64_t bits : run.bits) {
        const bool nan = (bits & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000;
        if (nan) {
          EXPECT_EQ(bits, kKeptNanBits) << block << (native ? " natively" : " walked");
        }
      }
      EXPECT_EQ(run.echoed.find('-'), std::string::npos) << block;
      EXPECT_NE(run.echoed.find("nan"), std::string::npos) << block;
    }
  }
}

// Move blocks made at random from the operations the machine code computes itself, over values
// that give infinities and NaNs of both signs, keep every variable's bits as the walk does.
std::string RandomValue(std::mt19937& random, int depth) {
  static const char* const kLeaves[] = {
      "$x", "$y",  "$a",        "$b",        "$srcx",          "0",
      "-1", "0.5", "(exp 800)", "(sqrt -1)", "(neg (sqrt -1))"};
  static const char* const kUnary[] = {"neg", "sqrt", "abs", "pos", "sin", "log", "trunc", "wrap"};
  static const char* const kBinary[] = {"+", "-", "*", "<", "<=", ">", ">=", "==", "!="};
  const uint32_t pick = random() % 10;
  if (depth == 0 || pick < 3) return kLeaves[random() % std::size(kLeaves)];
  if (pick < 5)
    return std::string("(") + kUnary[random() % std::size(kUnary)] + " " +
           RandomValue(random, depth - 1) + ")";
  if (pick < 6)
    return "(if " + RandomValue(random, depth - 1) + " " + RandomValue(random, depth - 1) + " " +
           RandomValue(random, depth - 1) + ")";
  return std::string("(") + kBinary[random() % std::size(kBinary)] + " " +
         RandomValue(random, depth - 1) + " " + RandomValue(random, depth - 1) + ")";
}

TEST_F(NativeMoveBlockTest, GeneratedBlocksKeepTheWalksBits) {
  static const char* const kTargets[] = {"$srcx", "$srcy", "$a", "$b"};
  std::mt19937 random(28);
  for (int n = 0; n < 400; ++n) {
    std::string block = "(declare move";
    const int sets = 2 + static_cast<int>(random() % 4);
    for (int i = 0; i < sets; ++i)
      block += std::string(" (set ") + kTargets[random() % std::size(kTargets)] + " " +
               RandomValue(random, 4) + ")";
    ExpectSameAsTheWalk(nullptr, (block + ")").c_str());
  }
}

// A binding whose "init" turns RequireRadius on or off again gets an entry that stores what the
// fill now gives, so that the block reads this binding's Radius, natively as by the walk.
TEST_F(NativeMoveBlockTest, ABindingWithOtherFlagsGetsItsOwnEntry) {
  const char* const kScript =
      "(declare init (set $n (+ $n 1)) (set $requireRadius (== (% $n 2) 0)))"
      " (declare move (set $srcX (+ $x $radius)) (set $srcY $y))";
  std::vector<uint64_t> bits[2];
  for (bool native : {false, true}) {
    ResetModuleState();
    scriptState.interpretOnly = native ? 0 : 1;
    SetInternalSource(kScript);
    Script* script = CompileScript(nullptr);
    ASSERT_NE(script, nullptr);
    for (int binding = 0; binding < 3; ++binding) {
      BindMoveScript(script);
      for (const Point& p : kPoints) {
        double x = p.x, y = p.y;
        MovePixel(script, x, y);
        bits[native].push_back(Bits(x));
      }
    }
    scriptState.interpretOnly = 0;
    FreeScript(script);
  }
  EXPECT_EQ(bits[1], bits[0]);
}

// The user's switch leaves every move block to the walk, and the walk's results stay; "0" or an
// empty value leave the machine code on.
TEST_F(NativeMoveBlockTest, TheUsersSwitchTurnsTheMachineCodeOff) {
  const char* const kBlock = "(declare move (set $srcX (* $x 0.5)) (set $srcY (+ $y (sin $x))))";
  const struct {
    const char* value;
    bool native;
  } kCases[] = {{"1", false}, {"yes", false}, {"0", true}, {"", true}, {nullptr, true}};
  for (const auto& c : kCases) {
    if (c.value != nullptr)
      setenv(kMachineCodeSwitch, c.value, 1);
    else
      unsetenv(kMachineCodeSwitch);
    const PixelRun walk = Run(nullptr, kBlock, false);
    const PixelRun run = Run(nullptr, kBlock, true);
    EXPECT_EQ(run.native, kNativeBlocks && c.native) << (c.value != nullptr ? c.value : "unset");
    EXPECT_EQ(run.bits, walk.bits);
  }
  unsetenv(kMachineCodeSwitch);
}

// Whole maps through the fill, which runs a block that calls nothing out through its row entry:
// the entries and every variable's bits as the walk leaves them, at picture sizes odd and even,
// with IF and WRAP among the calls, and for the library's scripts.
class NativeMapFillTest : public MoveTest {
 protected:
  struct Filled {
    std::vector<uint64_t> bits;
    bool rowEntry = false;
  };
  Filled Fill(const char* path, const char* text, bool native, int32_t width, int32_t height) {
    Filled filled;
    ResetModuleState();
    PlatformUseVirtualClock(0);
    SetPicture(width, height);
    SeedRandom(7);
    scriptState.interpretOnly = native ? 0 : 1;
    if (path == nullptr) SetInternalSource(text);
    Script* script = CompileScript(path);
    EXPECT_NE(script, nullptr) << (path != nullptr ? path : text);
    if (script == nullptr) return filled;
    EnsureMoveMaps();
    moveState.maps.build.currentScript = script;
    BindMoveScript(script);
    filled.rowEntry = script->native.row != nullptr;
    EXPECT_EQ(ComputeMapRows(1 << 30), 1);
    for (int32_t i = 0; i < width * height; ++i)
      filled.bits.push_back(static_cast<uint64_t>(static_cast<uint32_t>(moveState.maps.back[i].x)) |
                            static_cast<uint64_t>(static_cast<uint32_t>(moveState.maps.back[i].y))
                                << 32);
    for (int32_t i = 0; i < script->variableCount; ++i)
      filled.bits.push_back(Bits(script->variables[i]));
    scriptState.interpretOnly = 0;
    moveState.maps.build.currentScript = nullptr;
    FreeScript(script);
    return filled;
  }
  // Returns whether the native fill used a row entry. The widest picture's right edge is beyond
  // what 16.16 holds, so that its entries saturate.
  bool ExpectSameMaps(const char* path, const char* text, bool wide = false) {
    bool row = false;
    std::vector<std::pair<int32_t, int32_t>> sizes = {{37, 23}, {1, 1}, {64, 48}};
    if (wide) sizes.push_back({32770, 2});
    for (const auto& [w, h] : sizes) {
      const Filled walk = Fill(path, text, false, w, h);
      const Filled native = Fill(path, text, true, w, h);
      EXPECT_EQ(native.bits, walk.bits) << (path != nullptr ? path : text) << " " << w << "x" << h;
      row = native.rowEntry;
    }
    return row;
  }
};

TEST_F(NativeMapFillTest, RowEntriesFillTheWalksMaps) {
  const char* const kBlocks[] = {
      "(declare move (set $srcx $x) (set $srcy $y))",
      "(declare move (set $srcx (+ $x (* 0.05 (sin (* 6 $y))))) (set $srcy (* $y 1.5)))",
      // Sources far outside the picture, NaN and infinities go to its edges.
      "(declare move (set $srcx (* $x 1000000)) (set $srcy (sqrt (neg $y))))",
      "(declare move (set $srcx (exp (* 900 $x))) (set $srcy (- 0 (exp (* 900 $y)))))",
      // IF with and without a second branch, a NaN condition, and WRAP of one value.
      ("(declare move (if (> $x 0) (set $srcx (- $x 0.01)) (set $srcx (+ $x 0.01)))"
       " (set $srcy (wrap (* (abs $y) 1.01))))"),
      "(declare move (set $srcy $x) (if (sqrt (neg $y)) (set $srcx 0.5)) (set $a (if (< $x $y) 2)))",
      "(declare move (set $a (if (== $x 0) (set $y 3) $y)) (set $srcx (+ $a $y)) (set $srcy $x))",
      // An IF on each comparison, NaN among their operands, with and without calls out.
      "(declare move (if (== $x 0) (set $srcx 1) (set $srcx 2)) (if (!= $y 0) (set $srcy 1))"
      " (set $a (if (<= $x (* $y 1e308 1e308 0)) 1 2)) (set $b (if (>= (* $x 1e308 1e308 0) 0) 3)))",
      "(declare move (set $srcx (if (< $x (sqrt (neg $y))) 1 $x)) (set $srcy (if (> $y $x) $x 0)))",
      // Values the same along a row, made once a run: read after their assignment, NaN, more of
      // them than the registers that keep them, one read before it is assigned (the previous
      // pixel's), one assigned twice, and one from SrcY, which receives y, while y is assigned.
      "(declare move (set $a (* $y 2)) (set $srcx (+ $x $a)) (set $srcy (- $a $y)))",
      "(declare move (set $srcy (* $y 1e308 1e308 0)) (set $srcx (* $srcy $x)))",
      "(declare move (set $a (+ $y 1)) (set $b (abs $y)) (set $c (wrap (- $y 3)))"
      " (set $srcx (+ $x $a $b $c)) (set $srcy $c))",
      "(declare move (set $srcx (+ $x $b)) (set $b (* $y 3)) (set $srcy $b))",
      "(declare move (set $srcy $y) (if (> $x 0) (set $srcy 0.25)) (set $srcx $y))",
      "(declare move (set $a $srcy) (set $y 2) (set $srcx (* $a $x)) (set $srcy (neg $a)))",
  };
  for (const char* block : kBlocks)
    EXPECT_EQ(ExpectSameMaps(nullptr, block, true), kNativeBlocks) << block;
  // A block that calls out fills pixel by pixel.
  EXPECT_FALSE(ExpectSameMaps(nullptr, "(declare move (set $srcx (/ $x 2)) (set $srcy $y))"));
  const std::string root = RAVLO_SOURCE_DIR;
  for (const fs::directory_entry& entry : fs::directory_iterator(root + "/Moves"))
    ExpectSameMaps(entry.path().c_str(), nullptr);
}

// Generated blocks of the kind the row entry runs, whole maps against the walk's.
TEST_F(NativeMapFillTest, GeneratedBlocksFillTheWalksMaps) {
  static const char* const kTargets[] = {"$srcx", "$srcy", "$a", "$b"};
  std::mt19937 random(2028);
  for (int n = 0; n < 150; ++n) {
    std::string block = "(declare move";
    for (int i = 0; i < 3; ++i)
      block += std::string(" (set ") + kTargets[random() % std::size(kTargets)] + " " +
               RandomValue(random, 3) + ")";
    EXPECT_EQ(ExpectSameMaps(nullptr, (block + ")").c_str()), kNativeBlocks) << block;
  }
}

// A value that needs more than the eight value registers is not compiled on x86: the walk runs it.
// In the browser it is compiled like any other.
TEST_F(NativeMoveBlockTest, BlocksBeyondTheRegistersAreLeftToTheWalk) {
  const char* const kDeep =
      "(declare move (set $srcX (+ $x (* $y (- $x (+ $y (* $x (- $y (+ $x (* $y (- $x"
      " (+ $y (sin $x)))))))))))))";
  ExpectSameAsTheWalk(nullptr, kDeep, !kNativeRegisterLimit);
}

// In a frame of work a block that loops long spends the pool; the pixels after that are not
// evaluated (their values are stored all the same) in both, and the same error is reported once.
TEST_F(NativeMoveBlockTest, RunningOutOfWorkMatchesTheTreeWalk) {
  ExpectSameAsTheWalk(nullptr,
                      "(declare move (set $srcX (+ $x 1)) (loop $i 0 2000000 (+= $n 1))"
                      " (set $srcY (* $y $n)))",
                      true, true);
  // A block of more calls than an evaluation's allowance charges the pool before it runs; it is
  // longer than an internal source can be, so it comes from a file.
  std::string wide = "(declare move (set $srcX (+ $x\n";
  for (int i = 0; i < 4200; ++i) wide += i % 100 == 99 ? " (sin $y)\n" : " (sin $y)";
  wide += ")))\n";
  TempFolder folder;
  const std::string path = folder.Write("wide.rms", wide);
  ExpectSameAsTheWalk(path.c_str(), nullptr, true, true);
}

}  // namespace
