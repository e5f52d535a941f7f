// The evaluator's overhead on real work: the built-in move script against the same computation
// written by hand in C++, on a 640 x 480 grid with the script's own constants, two ways.
//   The move block alone: the coordinates (X, Y, Radius, Theta) are prepared once, outside both
//   loops, so the ratio of BM_MoveBlockOnlyScript to BM_MoveBlockOnlyHandWritten is the cost of
//   evaluating "(set $srcRadius (pos (- $radius $a2))) (set $srcTheta (+ $theta (* $a1 (sin
//   (* $a0 $radius)))))" against the two lines of C++ that compute it, undiluted by the square
//   root, arc tangent, sine and cosine that both would otherwise share. The script side does per
//   pixel what MovePixel does once it has the coordinates: RunMoveBlock, which stores the eight
//   variables and evaluates the block, then the two sources read back. native:1 is the module as
//   it runs, through the block's native entry; native:0 the tree walk alone, for comparison. The
//   real fill path: BM_MapFillScript is ComputeMapRows filling a whole map (the clock read as the
//   fill reads it, the coordinates, the script, the polar conversion and the 16.16 entry), and
//   BM_MapFillHandWritten the same pixels with everything written out by hand, no clock.
// Both sides call the same elementary functions (the module's own), so that only the evaluator and
// the fill's bookkeeping differ.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "layers/move/move_map.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "script/elementary_functions.h"
#include "script/evaluator.h"
#include "script/reader.h"
#include "script/script.h"
#include "script/script_state.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;
// The built-in script sets UseAspect: the larger half-size scales both axes.
constexpr double kScale = kWidth / 2;

// The built-in move script, bound as the move layer binds it.
Script* CompileMoveScript() {
  SeedRandom(1);
  SetInternalSource(BuiltinScriptText(ScriptKind::Move));
  Script* script = CompileScript(nullptr);
  if (script != nullptr) BindMoveScript(script);
  return script;
}

// The constants the script's "init" drew.
struct MoveConstants {
  double a0, a1, a2;
};

MoveConstants ConstantsOf(Script* script) {
  return MoveConstants{GetVariable(script, "a0"), GetVariable(script, "a1"),
                       GetVariable(script, "a2")};
}

struct Coordinates {
  double x, y, radius, theta;
};

std::vector<Coordinates> PreparedCoordinates() {
  std::vector<Coordinates> grid(kPixels);
  for (int row = 0; row < kHeight; ++row)
    for (int i = 0; i < kWidth; ++i) {
      const double x = (i - kWidth / 2) / kScale, y = (row - kHeight / 2) / kScale;
      grid[row * kWidth + i] = Coordinates{x, y, std::sqrt(x * x + y * y), std::atan2(y, x)};
    }
  return grid;
}

struct PolarSource {
  double radius, theta;
};

void BM_MoveBlockOnlyScript(benchmark::State& state) {
  scriptState.interpretOnly = state.range(0) == 0 ? 1 : 0;
  Script* script = CompileMoveScript();
  if (script == nullptr) return state.SkipWithError("the built-in move script does not compile");
  if (state.range(0) != 0 && script->native.entry == nullptr)
    return state.SkipWithError("no native code on this machine");
  const MoveBinding& v = ScriptMoveBinding(script);
  const std::vector<Coordinates> grid = PreparedCoordinates();
  std::vector<PolarSource> out(kPixels);
  for (auto _ : state) {
    for (int k = 0; k < kPixels; ++k) {
      const Coordinates& c = grid[k];
      RunMoveBlock(script, v, MovePixelValues{c.x, c.y, c.radius, c.radius, c.theta, c.theta});
      out[k] = PolarSource{*v.srcRadius, *v.srcTheta};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  FreeScript(script);
  scriptState.interpretOnly = 0;
}
BENCHMARK(BM_MoveBlockOnlyScript)->ArgName("native")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MoveBlockOnlyHandWritten(benchmark::State& state) {
  Script* script = CompileMoveScript();
  if (script == nullptr) return state.SkipWithError("the built-in move script does not compile");
  const MoveConstants a = ConstantsOf(script);
  FreeScript(script);
  const std::vector<Coordinates> grid = PreparedCoordinates();
  std::vector<PolarSource> out(kPixels);
  for (auto _ : state) {
    for (int k = 0; k < kPixels; ++k) {
      const Coordinates& c = grid[k];
      const double shrunk = c.radius - a.a2;
      out[k] = PolarSource{shrunk >= 0 ? shrunk : 0, c.theta + a.a1 * MathSin(a.a0 * c.radius)};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MoveBlockOnlyHandWritten)->Unit(benchmark::kMillisecond);

// A whole map from the built-in script through the module's own fill, on the virtual clock (which
// never runs out, so the budget is the whole map).
void BM_MapFillScript(benchmark::State& state) {
  ResetModuleState();
  frameGeometry.width = kWidth;
  frameGeometry.height = kHeight;
  frameGeometry.visibleHeight = kHeight;
  Script* script = CompileMoveScript();
  if (script == nullptr) return state.SkipWithError("the built-in move script does not compile");
  EnsureMoveMaps();
  moveState.maps.build.currentScript = script;
  PlatformUseVirtualClock(0);
  for (auto _ : state) {
    moveState.maps.build.rowsDone = 0;
    ComputeMapRows(1 << 30);
    benchmark::ClobberMemory();
  }
  PlatformUseRealClock();
  ResetModuleState();
  FreeScript(script);
}
BENCHMARK(BM_MapFillScript)->Unit(benchmark::kMillisecond);

// The pixel position of a normalised source position, limited to the picture, in 16.16.
inline MoveMapEntry ToEntry(double x, double y) {
  double px = x * kScale + kWidth / 2;
  double py = y * kScale + kHeight / 2;
  if (px < 0 || px != px) px = 0;
  if (px > kWidth - 1) px = kWidth - 1;
  if (py < 0 || py != py) py = 0;
  if (py > kHeight - 1) py = kHeight - 1;
  return {static_cast<int32_t>(px * 65536), static_cast<int32_t>(py * 65536)};
}

void BM_MapFillHandWritten(benchmark::State& state) {
  Script* script = CompileMoveScript();
  if (script == nullptr) return state.SkipWithError("the built-in move script does not compile");
  const MoveConstants a = ConstantsOf(script);
  FreeScript(script);
  std::vector<MoveMapEntry> map(kPixels);
  for (auto _ : state) {
    for (int row = 0; row < kHeight; ++row) {
      const double yn = (row - kHeight / 2) / kScale;
      for (int i = 0; i < kWidth; ++i) {
        const double x = (i - kWidth / 2) / kScale;
        const double radius = std::sqrt(x * x + yn * yn);
        const double theta = MathAtan2(yn, x);
        const double shrunk = radius - a.a2;
        const double srcRadius = shrunk >= 0 ? shrunk : 0;
        const double srcTheta = theta + a.a1 * MathSin(a.a0 * radius);
        map[row * kWidth + i] =
            ToEntry(MathCos(srcTheta) * srcRadius, MathSin(srcTheta) * srcRadius);
      }
    }
    benchmark::DoNotOptimize(map.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MapFillHandWritten)->Unit(benchmark::kMillisecond);

// Four shapes of move script nobody tuned, each beside its hand-written C++: trig-heavy,
// arithmetic only, branchy (IF, WRAP, ABS) and a plain copy of the coordinates. The script side is
// the real fill path on the real clock: ComputeMapRows with a budget it never reaches, the clock
// read as the fill reads it, the work counted, the coordinates, the native entry and the 16.16
// entry. The hand-written side computes the same doubles pixel by pixel (the same coordinates,
// the same operations in the same order, the same edge and fixed point) with nothing else, so the
// ratio of a pair is what the fill and the script's evaluation cost beyond the arithmetic itself.
// The shapes' sources by hand, each a function the fill loop below is instantiated with, so that
// the hand-written side calls nothing it would not call written out in place.
struct TrigSource {
  static void Of(double x, double y, double& sx, double& sy) {
    sx = x + 0.05 * MathSin(6 * y);
    sy = y + 0.05 * MathCos(6 * x);
  }
};
struct ArithmeticSource {
  static void Of(double x, double y, double& sx, double& sy) {
    sx = x * 0.97 - y * 0.02;
    sy = y * 0.97 + x * 0.02 + x * y * 0.01;
  }
};
struct BranchySource {
  static void Of(double x, double y, double& sx, double& sy) {
    sx = x > 0 ? x - 0.01 : x + 0.01;
    const double t = MathAbs(y) * 1.01;
    sy = t - std::floor(t);
  }
};
struct CopySource {
  static void Of(double x, double y, double& sx, double& sy) {
    sx = x;
    sy = y;
  }
};

void FillByHand(int shape, MoveMapEntry* map);

struct FillShape {
  const char* name;
  const char* script;
};

const FillShape kFillShapes[] = {
    {"trig",
     "(declare move (set $srcx (+ $x (* 0.05 (sin (* 6 $y))))) (set $srcy (+ $y (* 0.05 (cos (* 6"
     " $x))))))"},
    {"arithmetic",
     "(declare move (set $srcx (- (* $x 0.97) (* $y 0.02))) (set $srcy (+ (* $y 0.97) (* $x 0.02)"
     " (* $x $y 0.01))))"},
    {"branchy",
     "(declare move (if (> $x 0) (set $srcx (- $x 0.01)) (set $srcx (+ $x 0.01))) (set $srcy (wrap"
     " (* (abs $y) 1.01))))"},
    {"copy", "(declare move (set $srcx $x) (set $srcy $y))"},
};

// The longest the fill can go without reading the clock, in µs, from its measured time per pixel:
// the pixels of kStepsBetweenClockReads steps when each counts its block's steps (a block whose
// loops take more steps reads sooner), which bounds how far past its budget a fill can stop on
// the real clock.
double ClockReadGap(const Script* script, double secondsPerFill) {
  const CallNode* block = ScriptMoveBinding(const_cast<Script*>(script)).moveBlock;
  const int64_t perPixel = (block != nullptr ? block->steps : 0) + kFillStepsPerPixel;
  const int64_t pixelsPerRead = (kStepsBetweenClockReads + perPixel - 1) / perPixel;
  return secondsPerFill / kPixels * static_cast<double>(pixelsPerRead) * 1e6;
}

// Whole maps from the script, the back map filled from its first row each time, with the longest
// time between clock reads beside the time.
void FillWholeMaps(benchmark::State& state, const Script* script) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    moveState.maps.build.rowsDone = 0;
    ComputeMapRows(1 << 30);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.counters["read_gap_us"] =
      ClockReadGap(script, spent.count() / static_cast<double>(state.iterations()));
}

// The fill's edge and fixed point, as the move layer computes them.
inline int32_t FixedOf(double p, int32_t size) {
  const double low = p >= 0 ? p : 0.0;
  const double last = size - 1;
  const double fixed = (low > last ? last : low) * 65536;
  return fixed >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(fixed);
}

template <class Source>
void FillByHandWith(MoveMapEntry* map) {
  constexpr double hw = kWidth / 2, hh = kHeight / 2;
  for (int row = 0; row < kHeight; ++row) {
    const double yn = (row - kHeight / 2) / hh;
    for (int i = 0; i < kWidth; ++i) {
      double sx, sy;
      Source::Of((i - kWidth / 2) / hw, yn, sx, sy);
      map[row * kWidth + i] = {FixedOf(sx * hw + kWidth / 2, kWidth),
                               FixedOf(sy * hh + kHeight / 2, kHeight)};
    }
  }
}

void FillByHand(int shape, MoveMapEntry* map) {
  if (shape == 0) FillByHandWith<TrigSource>(map);
  if (shape == 1) FillByHandWith<ArithmeticSource>(map);
  if (shape == 2) FillByHandWith<BranchySource>(map);
  if (shape == 3) FillByHandWith<CopySource>(map);
}

void FillShapeByHand(benchmark::State& state, int shape) {
  std::vector<MoveMapEntry> map(kPixels);
  for (auto _ : state) {
    FillByHand(shape, map.data());
    benchmark::DoNotOptimize(map.data());
    benchmark::ClobberMemory();
  }
}

void FillShapeByScript(benchmark::State& state, int index) {
  const FillShape& shape = kFillShapes[index];
  ResetModuleState();
  frameGeometry.width = kWidth;
  frameGeometry.height = kHeight;
  frameGeometry.visibleHeight = kHeight;
  SetInternalSource(shape.script);
  Script* script = CompileScript(nullptr);
  if (script == nullptr) return state.SkipWithError("the shape does not compile");
  BindMoveScript(script);
  if (script->native.entry == nullptr) state.SetLabel("tree walk");
  EnsureMoveMaps();
  moveState.maps.build.currentScript = script;
  PlatformUseRealClock();
  FillWholeMaps(state, script);
  // The two sides must have made the same map, or the pair compares different work.
  std::vector<MoveMapEntry> byHand(kPixels);
  FillByHand(index, byHand.data());
  if (std::memcmp(byHand.data(), moveState.maps.back, sizeof(MoveMapEntry) * kPixels) != 0)
    state.SkipWithError("the script's map differs from the hand-written one");
  ResetModuleState();
  FreeScript(script);
}

// Arguments: the shape, then 0 for the hand-written C++ and 1 for the script, one after the other.
void BM_FillShape(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  if (state.range(1) == 0)
    FillShapeByHand(state, shape);
  else
    FillShapeByScript(state, shape);
  if (state.range(1) == 0) state.SetLabel(kFillShapes[shape].name);
}
void FillShapeArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"shape", "script"});
  for (int shape = 0; shape < 4; ++shape) b->Args({shape, 0})->Args({shape, 1});
}
BENCHMARK(BM_FillShape)->Apply(FillShapeArguments)->Unit(benchmark::kMillisecond);

// A whole 640 x 480 map from one shipped move script (from the source tree's Moves folder, in the
// library's order) through ComputeMapRows on the virtual clock, as the module fills it: native:1
// through the script's native move entry, native:0 by the tree walk alone. The pair shows what the
// native code gives each script of the library, whose moves spend most of their time in sqrt,
// atan2, sine and cosine. Arguments: the script's place in the library, native.
void BM_MapFillShipped(benchmark::State& state) {
  if (chdir(RAVLO_SOURCE_DIR) != 0) return state.SkipWithError("no source tree");
  ResetModuleState();
  scriptState.interpretOnly = state.range(1) == 0 ? 1 : 0;
  SeedRandom(1);
  LoadScriptLibrary();
  const ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Move)];
  if (state.range(0) >= list.count) return state.SkipWithError("no such script");
  Script* script = list.scripts[state.range(0)];
  frameGeometry.width = kWidth;
  frameGeometry.height = kHeight;
  frameGeometry.visibleHeight = kHeight;
  EnsureMoveMaps();
  moveState.maps.build.currentScript = script;
  BindMoveScript(script);
  PlatformUseVirtualClock(0);
  FillWholeMaps(state, script);
  state.SetLabel(script->name != nullptr ? script->name : "?");
  PlatformUseRealClock();
  ResetModuleState();
}
// Each script's two runs one after the other, so that both see the machine in the same state.
void ShippedFillArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"script", "native"});
  for (int script = 0; script < 26; ++script) b->Args({script, 0})->Args({script, 1});
}
BENCHMARK(BM_MapFillShipped)->Apply(ShippedFillArguments)->Unit(benchmark::kMillisecond);

}  // namespace
