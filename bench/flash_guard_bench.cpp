// The flash guard's cost per frame a live host shows, at 1920x1080 on one thread (goal: under
// 0.5 ms). The frames are a drifting pattern of colours within the flash rule, as the shipped
// library's are, so every frame takes the guard's usual path: the sample points read and followed,
// nothing kept, nothing changed. The baseline reads the same sample points of the same frames and
// only sums their words: the ratio is what finding luminance and red and following the trends
// costs on top of reading the grid. A third case is a strobe the guard has to soften on most
// frames, for what the rare frames that break the rule cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/common/flash_guard.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 8;  // frames cycled through

std::vector<std::vector<uint32_t>> DriftFrames() {
  std::vector<std::vector<uint32_t>> frames(kFrames);
  for (int k = 0; k < kFrames; ++k) {
    frames[k].resize(static_cast<size_t>(kWidth) * kHeight);
    const double swell = 0.8;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        int r = static_cast<int>(((x / 3 + k * 3) % 256) * swell);
        int g = static_cast<int>(((y / 2 + k) % 256) * swell);
        int b = static_cast<int>((((x ^ y) / 4 + k * 5) % 256) * swell);
        frames[k][static_cast<size_t>(y) * kWidth + x] =
            static_cast<uint32_t>(r << 16 | g << 8 | b);
      }
  }
  return frames;
}

void BM_FlashGuardWithinTheRule(benchmark::State& state) {
  std::vector<std::vector<uint32_t>> frames = DriftFrames();
  FlashGuard guard;
  ResetFlashGuard(&guard, kWidth, kHeight);
  long long k = 0;
  for (auto _ : state) {
    std::vector<uint32_t>& frame = frames[k % kFrames];
    benchmark::DoNotOptimize(
        GuardFlashFrame(&guard, frame.data(), kWidth, kHeight, kWidth, k / 60.0));
    ++k;
  }
  if (guard.softened != 0) state.SkipWithError("the guard changed a frame within the rule");
}
BENCHMARK(BM_FlashGuardWithinTheRule)->Unit(benchmark::kMicrosecond);

void BM_FlashGuardGridReadBaseline(benchmark::State& state) {
  std::vector<std::vector<uint32_t>> frames = DriftFrames();
  FlashMeasure grid;
  ResetFlashMeasure(&grid, kWidth, kHeight);
  long long k = 0;
  for (auto _ : state) {
    const uint32_t* frame = frames[k % kFrames].data();
    uint32_t sum = 0;
    for (int row = 0; row < grid.rows; ++row) {
      const uint32_t* line =
          frame +
          static_cast<size_t>(std::min(kHeight - 1, row * grid.step + grid.step / 2)) * kWidth;
      for (int column = 0; column < grid.columns; ++column)
        sum += line[std::min(kWidth - 1, column * grid.step + grid.step / 2)];
    }
    benchmark::DoNotOptimize(sum);
    ++k;
  }
}
BENCHMARK(BM_FlashGuardGridReadBaseline)->Unit(benchmark::kMicrosecond);

void BM_FlashGuardSofteningAStrobe(benchmark::State& state) {
  std::vector<uint32_t> black(static_cast<size_t>(kWidth) * kHeight, 0), frame;
  std::vector<uint32_t> white(black.size(), 0xFFFFFF);
  FlashGuard guard;
  ResetFlashGuard(&guard, kWidth, kHeight);
  long long k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    frame = k % 2 == 0 ? black : white;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        GuardFlashFrame(&guard, frame.data(), kWidth, kHeight, kWidth, k / 60.0));
    ++k;
  }
  state.counters["softened"] = static_cast<double>(guard.softened) / static_cast<double>(k);
}
BENCHMARK(BM_FlashGuardSofteningAStrobe)->Unit(benchmark::kMicrosecond);

}  // namespace
