// The frame output against a plain copy of the bytes it writes: WriteFrame does one table lookup
// and one 32-bit store per picture pixel, so the goal is at most 1.5 times the copy's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"

namespace {

struct FrameSize {
  int32_t width;
  int32_t height;
};

FrameSize SizeOf(const benchmark::State& state) {
  return FrameSize{static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
}

void BM_WriteFrameThroughPalette(benchmark::State& state) {
  const FrameSize size = SizeOf(state);
  ResetModuleState();
  std::vector<uint32_t> host(static_cast<size_t>(size.width) * size.height);
  RecordFrameGeometry(host.data(), size.width, size.height, size.width, nullptr, 100);
  EnsureIntensityBuffers();
  const size_t pixels = static_cast<size_t>(size.width) * frameGeometry.visibleHeight;
  for (size_t i = 0; i < pixels; ++i) intensityBuffers.front[i] = static_cast<uint8_t>(i * 7);
  for (uint32_t i = 0; i < 256; ++i) currentPalette.entries[i] = i * 0x010203u;
  for (auto _ : state) {
    WriteFrame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size.width) * size.height);
  state.counters["ns_per_pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * size.width * size.height,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteFrameThroughPalette)->Args({640, 480})->Args({1920, 1080});

// The same host bytes copied from a ready 32-bit image.
void BM_CopyOfTheFrameBytes(benchmark::State& state) {
  const FrameSize size = SizeOf(state);
  const size_t pixels = static_cast<size_t>(size.width) * size.height;
  std::vector<uint32_t> source(pixels, 0x00102030u);
  std::vector<uint32_t> host(pixels);
  for (auto _ : state) {
    std::memcpy(host.data(), source.data(), pixels * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
  state.counters["ns_per_pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(pixels),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyOfTheFrameBytes)->Args({640, 480})->Args({1920, 1080});

}  // namespace
