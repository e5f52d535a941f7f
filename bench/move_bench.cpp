// The move step's cost per pixel beside a plain copy of the bytes it reads and writes: a hold
// frame reads one map entry (8 bytes) and writes one byte per pixel and reads about one byte of
// picture, a crossfade frame reads two entries. Also the cost of filling a map from the built-in move script, per pixel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "layers/move/decay_table.h"
#include "layers/move/move_resample.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/module_state.h"
#include "module/random.h"
#include "platform/platform.h"
#include "script/reader.h"

namespace {

// A picture with its guard bytes, two maps of the built-in move script's kind of field (a slow
// swirl towards the centre), and a decay table.
struct MoveScene {
  MoveScene(int32_t w, int32_t h)
      : width(w), height(h), source(Block(w, h)), target(Block(w, h)), front(Pixels(w, h)), back(Pixels(w, h)) {
    uint32_t seed = 12345;
    for (uint8_t& b : source) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    FillSwirl(front, 0.01, 0.995);
    FillSwirl(back, -0.02, 0.99);
    for (int i = 0; i < 256; ++i) decay[i] = static_cast<uint8_t>(i * 0.97);
  }
  static size_t Block(int32_t w, int32_t h) { return static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w) + 2; }
  static size_t Pixels(int32_t w, int32_t h) { return static_cast<size_t>(w) * h; }
  void FillSwirl(std::vector<MoveMapEntry>& map, double turn, double shrink) {
    const double cx = width / 2, cy = height / 2;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const double dx = (x - cx) * shrink, dy = (y - cy) * shrink;
        double sx = cx + dx * (1 - turn * turn / 2) - dy * turn;
        double sy = cy + dx * turn + dy * (1 - turn * turn / 2);
        sx = sx < 0 ? 0 : (sx > width - 1 ? width - 1 : sx);
        sy = sy < 0 ? 0 : (sy > height - 1 ? height - 1 : sy);
        map[static_cast<size_t>(y) * width + x] = MoveMapEntry{static_cast<int32_t>(sx * 65536), static_cast<int32_t>(sy * 65536)};
      }
  }
  MoveFrame Frame(int32_t weight) {
    return MoveFrame{source.data() + width + 1, target.data() + width + 1, front.data(), back.data(), width, height, weight, decay};
  }
  int32_t width, height;
  std::vector<uint8_t> source, target;
  std::vector<MoveMapEntry> front, back;
  uint8_t decay[256];
};

void SetPixelCounter(benchmark::State& state, int64_t pixels) {
  // Seconds per pixel, shown with its unit (for example "3.1ns").
  state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MoveHoldFrame(benchmark::State& state) {
  MoveScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const MoveFrame frame = scene.Frame(0);
  for (auto _ : state) {
    MoveHoldFrame(frame);
    benchmark::ClobberMemory();
  }
  SetPixelCounter(state, state.range(0) * state.range(1));
}

void BM_MoveCrossfadeFrame(benchmark::State& state) {
  MoveScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const MoveFrame frame = scene.Frame(128);
  for (auto _ : state) {
    MoveCrossfadeFrame(frame);
    benchmark::ClobberMemory();
  }
  SetPixelCounter(state, state.range(0) * state.range(1));
}

// A memcpy of as many bytes per pixel (range 2) as the step reads and writes: 10 for a hold frame
// (entry, picture byte, output byte), 18 for a crossfade (two entries).
void BM_CopyOfTheSameBytes(benchmark::State& state) {
  const int64_t pixels = state.range(0) * state.range(1);
  const size_t bytes = static_cast<size_t>(pixels * state.range(2));
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  SetPixelCounter(state, pixels);
}

// Filling a whole map from the built-in move script, one script evaluation per pixel.
void BM_BuiltinMoveMapFill(benchmark::State& state) {
  ResetModuleState();
  SeedRandom(1);
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  frameGeometry.width = w;
  frameGeometry.height = h;
  frameGeometry.visibleHeight = h;
  SetInternalSource(BuiltinScriptText(ScriptKind::Move));
  Script* script = CompileScript(nullptr);
  if (script == nullptr) {
    state.SkipWithError("the built-in move script does not compile");
    return;
  }
  EnsureMoveMaps();
  moveState.maps.build.currentScript = script;
  BindMoveScript(script);
  PlatformUseVirtualClock(0);
  for (auto _ : state) {
    moveState.maps.build.rowsDone = 0;
    ComputeMapRows(1 << 30);
  }
  PlatformUseRealClock();
  SetPixelCounter(state, static_cast<int64_t>(w) * h);
  ResetModuleState();
  FreeScript(script);
}

}  // namespace

BENCHMARK(BM_MoveHoldFrame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_CopyOfTheSameBytes)->Args({640, 480, 10})->Args({1920, 1080, 10})->ArgNames({"w", "h", "bytes/pixel"});
BENCHMARK(BM_MoveCrossfadeFrame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_CopyOfTheSameBytes)->Args({640, 480, 18})->Args({1920, 1080, 18})->ArgNames({"w", "h", "bytes/pixel"});
BENCHMARK(BM_BuiltinMoveMapFill)->Args({640, 480})->Unit(benchmark::kMillisecond);
