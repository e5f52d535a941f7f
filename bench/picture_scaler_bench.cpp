// The live player's scaling of its frame into a window drawn without a graphics card: the
// render sizes it uses scaled to 1920x1080 and 3840x2160 (3 and 6 times), and a window of another
// shape (800x600 from 400x300 is 2 times). The baseline copies a picture of the window's size
// from one buffer to another: the same bytes written, which no way of filling the window avoids.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/common/picture_scaler.h"

namespace {

void BM_ScalePicture(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int toWidth = static_cast<int>(state.range(2)), toHeight = static_cast<int>(state.range(3));
  std::vector<uint32_t> from(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
  std::vector<uint32_t> to(static_cast<size_t>(toWidth) * toHeight);
  PictureScaler scaler;
  FitPictureScaler(&scaler, width, height, toWidth, toHeight);
  for (auto _ : state) {
    ScalePicture(&scaler, from.data(), width, to.data(), toWidth);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * to.size() * 4);
}
BENCHMARK(BM_ScalePicture)
    ->ArgNames({"w", "h", "toW", "toH"})
    ->Args({640, 360, 1920, 1080})
    ->Args({640, 360, 3840, 2160})
    ->Args({400, 300, 800, 600})
    ->Args({640, 480, 1440, 1080})
    ->Unit(benchmark::kMicrosecond);

void BM_CopyWindowSizedPicture(benchmark::State& state) {
  const size_t pixels = static_cast<size_t>(state.range(0)) * state.range(1);
  std::vector<uint32_t> from(pixels, 0x123456), to(pixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), pixels * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pixels * 4);
}
BENCHMARK(BM_CopyWindowSizedPicture)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
