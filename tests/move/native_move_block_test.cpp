// The move block's native entry against the tree walk: every pixel gives the same source, every
// variable and array element ends with the same bits, and the same runtime errors are reported,
// for the library's move scripts and for blocks made to reach each way the code computes a call,
// including those it leaves to their handlers, the work budget and the limit of its registers.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "move_fixture.h"
#include "platform/random.h"
#include "script/errors.h"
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
// element after it, and the runtime errors in order.
struct PixelRun {
  std::vector<uint64_t> bits;
  std::vector<std::string> errors;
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
      // The polar form.
      "(declare init (set $usePolar 1)) (declare move (set $srcRadius (pos (- $radius 0.1)))"
      " (set $srcTheta (+ $theta (* 0.3 (sin (* 4 $radius))))))",
  };
  for (const char* block : kBlocks) ExpectSameAsTheWalk(nullptr, block);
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
