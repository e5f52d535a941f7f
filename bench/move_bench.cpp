// The move step's cost per pixel beside the honest baseline: a pass that reads the same map
// entries in the same order, reads one picture byte and writes one byte per pixel, and does no
// other work. That is the memory traffic the step cannot avoid (its four neighbour reads fall on
// bytes the walk through the picture brings into the cache anyway), so the ratio of the two is
// what the step's arithmetic costs on top of its memory. Kernels and thread counts are arguments.
#include <benchmark/benchmark.h>

#include <emmintrin.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "layers/move/move_resample.h"
#include "layers/move/move_resample_simd.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/module_state.h"
#include "module/worker_pool.h"
#include "platform/platform.h"
#include "platform/random.h"

namespace {

// A picture with its guard bytes, two maps of the built-in move script's kind of field (a slow
// swirl towards the centre), and a decay table.
struct MoveScene {
  MoveScene(int32_t w, int32_t h)
      : width(w),
        height(h),
        source(Block(w, h)),
        target(Block(w, h)),
        front(Pixels(w, h)),
        back(Pixels(w, h)) {
    uint32_t seed = 12345;
    for (uint8_t& b : source) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    FillSwirl(front, 0.01, 0.995);
    FillSwirl(back, -0.02, 0.99);
    for (int i = 0; i < 256; ++i) decay[i] = static_cast<uint8_t>(i * 0.97);
  }
  static size_t Block(int32_t w, int32_t h) {
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w) + 2;
  }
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
        map[static_cast<size_t>(y) * width + x] =
            MoveMapEntry{static_cast<int32_t>(sx * 65536), static_cast<int32_t>(sy * 65536)};
      }
  }
  MoveFrame Frame(int32_t weight) {
    return MoveFrame{source.data() + width + 1,
                     target.data() + width + 1,
                     front.data(),
                     back.data(),
                     width,
                     height,
                     weight,
                     decay};
  }
  int32_t width, height;
  std::vector<uint8_t> source, target;
  std::vector<MoveMapEntry> front, back;
  uint8_t decay[256];
};

void SetPixelCounter(benchmark::State& state, int64_t pixels) {
  // Seconds per pixel, shown with its unit (for example "3.1ns").
  state.counters["per_pixel"] =
      benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: width, height, kernel (0 fastest, 1 AVX2, 2 SSE2, 3 portable, 4 AVX2 with the AVX-512
// byte permutes), threads (1: none).
void RunMoveStep(benchmark::State& state, int32_t weight) {
  MoveScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const auto kernel = static_cast<MoveKernel>(state.range(2));
  if (!MoveKernelAvailable(kernel)) return state.SkipWithError("the processor lacks this kernel");
  SetWorkerPoolLimit(static_cast<int32_t>(state.range(3)));
  EnsureWorkerPool();
  const MoveFrame frame = scene.Frame(weight);
  for (auto _ : state) {
    weight == 0 ? MoveHoldFrame(frame, kernel) : MoveCrossfadeFrame(frame, kernel);
    benchmark::ClobberMemory();
  }
  StopWorkerPool();
  SetPixelCounter(state, state.range(0) * state.range(1));
}

void BM_MoveHoldFrame(benchmark::State& state) { RunMoveStep(state, 0); }
void BM_MoveCrossfadeFrame(benchmark::State& state) { RunMoveStep(state, 128); }

// Sixteen entries from k on, folded to sixteen bytes (x xor y, packed), so that every byte of
// them enters the result.
inline __m128i FoldEntries(const MoveMapEntry* entries, size_t k) {
  __m128i folded[4];
  for (int q = 0; q < 4; ++q) {
    const __m128i e0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + k + 4 * q));
    const __m128i e1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + k + 4 * q + 2));
    folded[q] = _mm_packs_epi32(_mm_xor_si128(e0, _mm_srli_epi64(e0, 32)),
                                _mm_xor_si128(e1, _mm_srli_epi64(e1, 32)));
  }
  return _mm_packs_epi16(_mm_packs_epi32(folded[0], folded[1]),
                         _mm_packs_epi32(folded[2], folded[3]));
}

// The baseline of a hold frame (maps = 1) or a crossfade frame (maps = 2), one thread: the map
// entries k read, picture byte k read, byte k of the target written, in order, sixteen pixels at
// a time with SSE2 so that the baseline runs at the speed of memory, not of a loop.
void RunBaseline(benchmark::State& state, int maps) {
  MoveScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const size_t n = MoveScene::Pixels(scene.width, scene.height);
  const uint8_t* source = scene.source.data() + scene.width + 1;
  uint8_t* target = scene.target.data() + scene.width + 1;
  for (auto _ : state) {
    for (size_t k = 0; k + 16 <= n; k += 16) {
      __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k)),
                               FoldEntries(scene.front.data(), k));
      if (maps == 2) v = _mm_add_epi8(v, FoldEntries(scene.back.data(), k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k), v);
    }
    benchmark::ClobberMemory();
  }
  SetPixelCounter(state, static_cast<int64_t>(n));
}

void BM_HoldBaseline(benchmark::State& state) { RunBaseline(state, 1); }
void BM_CrossfadeBaseline(benchmark::State& state) { RunBaseline(state, 2); }

// The hold step on the map of one shipped move script (from the source tree's Moves folder, in
// the library's order), one thread: how the library's own fields fare beside the bench's swirl,
// against the same BM_HoldBaseline. "windowed" is the share of the kernel's steps that take their
// neighbours from the row windows: the AVX-512 kernel's halves of 32 pixels (kernel 0 on a
// processor with it), the AVX2 kernel's groups of 16 (kernel 1), 0 for the others.
// Arguments: width, height, the script's place in the library, kernel (as for BM_MoveHoldFrame).
void BM_MoveHoldShippedMap(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)),
                height = static_cast<int32_t>(state.range(1));
  if (chdir(RAVLO_SOURCE_DIR) != 0) return state.SkipWithError("no source tree");
  ResetModuleState();
  SeedRandom(1);
  LoadScriptLibrary();
  const ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Move)];
  if (state.range(2) >= list.count) return state.SkipWithError("no such script");
  Script* script = list.scripts[state.range(2)];
  const auto kernel = static_cast<MoveKernel>(state.range(3));
  if (!MoveKernelAvailable(kernel)) return state.SkipWithError("the processor lacks this kernel");
  // A letterbox taller than the picture: the map covers every row.
  RecordFrameGeometry(nullptr, width, height, width, nullptr, 1000);
  UpdateRowTable();
  EnsureMoveMaps();
  moveState.maps.build.currentScript = script;
  moveState.maps.build.rowsDone = 0;
  BindMoveScript(script);
  if (ComputeMapRows(1 << 30) != 1) return state.SkipWithError("the map was not filled");
  MoveScene scene(width, height);
  std::copy(moveState.maps.back, moveState.maps.back + MoveScene::Pixels(width, height),
            scene.front.begin());
  SetWorkerPoolLimit(1);
  const MoveFrame frame = scene.Frame(0);
  for (auto _ : state) {
    MoveHoldFrame(frame, kernel);
    benchmark::ClobberMemory();
  }
  const size_t pixels = MoveScene::Pixels(width, height);
  if (kernel == MoveKernel::Fastest && MoveAvx512Available())
    state.counters["windowed"] = static_cast<double>(MoveWindowedHalves(frame, false, 0, pixels)) /
                                 static_cast<double>(pixels / 64 * 2);
  if (kernel == MoveKernel::Avx2)
    state.counters["windowed"] =
        static_cast<double>(MoveWindowedGroupsAvx2(frame, false, 0, pixels)) /
        static_cast<double>(pixels / 32 * 2);
  state.SetLabel(script->name != nullptr ? script->name : "?");
  SetPixelCounter(state, static_cast<int64_t>(pixels));
  ResetModuleState();
}

void ShippedMapArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "script", "kernel"});
  for (int kernel : {0, 1})
    for (int script = 0; script < 26; ++script) b->Args({1920, 1080, script, kernel});
}

void MoveArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "kernel", "threads"});
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}, std::pair{3840, 2160}})
    for (int kernel = 0; kernel < 5; ++kernel) b->Args({w, h, kernel, 1});
  for (int threads : {2, 4, 8})
    for (int kernel = 0; kernel < 3; ++kernel)
      b->Args({1920, 1080, kernel, threads})->Args({3840, 2160, kernel, threads});
}

void BaselineArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"})->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160});
}

}  // namespace

BENCHMARK(BM_HoldBaseline)->Apply(BaselineArguments);
BENCHMARK(BM_MoveHoldFrame)->Apply(MoveArguments)->UseRealTime();
BENCHMARK(BM_CrossfadeBaseline)->Apply(BaselineArguments);
BENCHMARK(BM_MoveCrossfadeFrame)->Apply(MoveArguments)->UseRealTime();
BENCHMARK(BM_MoveHoldShippedMap)->Apply(ShippedMapArguments);
