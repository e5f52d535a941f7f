// The built-in move script's "move" block evaluated over a 640x480 grid the way a move map is
// built, against the same per-pixel computation written by hand in C++. The ratio of the two
// times is the evaluator's overhead on real work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "layers/move/move_map.h"
#include "library/script_library.h"
#include "platform/random.h"
#include "script/evaluator.h"
#include "script/reader.h"
#include "script/script.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct MapEntry {
  int32_t x;
  int32_t y;
};

// The pixel position of a normalised source position, limited to the picture, in 16.16.
inline MapEntry ToEntry(double x, double y, double hw, double hh) {
  double px = x * hw + kWidth / 2;
  double py = y * hh + kHeight / 2;
  if (px < 0 || px != px) px = 0;
  if (px > kWidth - 1) px = kWidth - 1;
  if (py < 0 || py != py) py = 0;
  if (py > kHeight - 1) py = kHeight - 1;
  return {static_cast<int32_t>(px * 65536), static_cast<int32_t>(py * 65536)};
}

// The built-in move script, bound as the move layer binds it.
Script* CompileMoveScript() {
  SeedRandom(1);
  SetInternalSource(BuiltinScriptText(ScriptKind::Move));
  Script* script = CompileScript(nullptr);
  BindMoveScript(script);
  return script;
}

void BM_MoveBlockScript(benchmark::State& state) {
  Script* script = CompileMoveScript();
  const MoveBinding& v = ScriptMoveBinding(script);
  CallNode* move = v.moveBlock;
  std::vector<MapEntry> map(kWidth * kHeight);
  const double hw = kWidth / 2;  // UseAspect: the larger half-size on both axes
  const double hh = hw;
  for (auto _ : state) {
    for (int row = 0; row < kHeight; ++row) {
      const double yn = (row - kHeight / 2) / hh;
      for (int i = 0; i < kWidth; ++i) {
        double x = (i - kWidth / 2) / hw;
        double y = yn;
        *v.x = x;
        *v.srcX = x;
        *v.y = y;
        *v.srcY = y;
        *v.radius = std::sqrt(x * x + y * y);
        *v.srcRadius = *v.radius;
        *v.theta = std::atan2(y, x);
        *v.srcTheta = *v.theta;
        EvaluateCall(script, move);
        x = std::cos(*v.srcTheta) * *v.srcRadius;
        y = std::sin(*v.srcTheta) * *v.srcRadius;
        map[row * kWidth + i] = ToEntry(x, y, hw, hh);
      }
    }
    benchmark::DoNotOptimize(map.data());
    benchmark::ClobberMemory();
  }
  FreeScript(script);
}
BENCHMARK(BM_MoveBlockScript)->Unit(benchmark::kMillisecond);

// The same pixels with the move block written out: SrcRadius = pos(Radius - a2),
// SrcTheta = Theta + a1 * sin(a0 * Radius), with the constants the script's "init" drew.
void BM_MoveBlockHandWritten(benchmark::State& state) {
  Script* script = CompileMoveScript();
  const double a0 = GetVariable(script, "a0");
  const double a1 = GetVariable(script, "a1");
  const double a2 = GetVariable(script, "a2");
  FreeScript(script);
  std::vector<MapEntry> map(kWidth * kHeight);
  const double hw = kWidth / 2;
  const double hh = hw;
  for (auto _ : state) {
    for (int row = 0; row < kHeight; ++row) {
      const double yn = (row - kHeight / 2) / hh;
      for (int i = 0; i < kWidth; ++i) {
        double x = (i - kWidth / 2) / hw;
        double y = yn;
        const double radius = std::sqrt(x * x + y * y);
        const double theta = std::atan2(y, x);
        const double shrunk = radius - a2;
        const double srcRadius = shrunk >= 0 ? shrunk : 0;
        const double srcTheta = theta + a1 * std::sin(a0 * radius);
        x = std::cos(srcTheta) * srcRadius;
        y = std::sin(srcTheta) * srcRadius;
        map[row * kWidth + i] = ToEntry(x, y, hw, hh);
      }
    }
    benchmark::DoNotOptimize(map.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MoveBlockHandWritten)->Unit(benchmark::kMillisecond);

}  // namespace
