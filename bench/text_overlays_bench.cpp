// The cost of the text overlays: the per-frame stamps, which are all an overlay costs on an
// ordinary frame, and the redraw of a slot, which happens only when its text or the size changes.
#include <benchmark/benchmark.h>

#include <vector>

#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"
#include "text/overlays.h"
#include "text/text_state.h"
#include "text/text_surface.h"

namespace {

struct OverlayBench {
  std::vector<uint32_t> pixels;
  AudioFrame audio{};
  OverlayBench(int32_t width, int32_t height) : pixels(static_cast<size_t>(width) * height) {
    ResetModuleState();
    RecordFrameGeometry(pixels.data(), width, height, width, &audio, 100);
    EnsureIntensityBuffers();
  }
  ~OverlayBench() { ResetModuleState(); }
};

// The title slot as the overlay draws it on a picture of the frame's height.
void DrawTitleSlot() {
  const FrameGeometry& g = frameGeometry;
  const int32_t u = g.visibleHeight / 12;
  InvalidateTextSurface(kTitleSlot);
  PrepareTextSurface(g.width, g.height, kTitleSlot);
  SetSurfaceFont(kTitleSlot, kOverlayFace, u * 14 / 10, kOverlayWeight);
  DrawSurfaceText(kTitleSlot, 5, 5, "Some Artist", kTextAlignLeft);
  SetSurfaceFont(kTitleSlot, kOverlayFace, u * 11 / 10, kOverlayWeight);
  DrawSurfaceText(kTitleSlot, 5, 2 * u + 5, "A Song With A Longer Title", kTextAlignLeft);
  CaptureTextMask(kTitleSlot);
}

void BM_StampMaskToFrame(benchmark::State& state) {
  OverlayBench bench(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  DrawTitleSlot();
  const FrameGeometry& g = frameGeometry;
  for (auto _ : state) {
    StampMaskToFrame(kTitleSlot, g.frame, g.width, g.height, g.pitch, g.topRows, 0xFFFFFF);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampMaskToFrame)->Args({640, 480})->Args({1920, 1080});

void BM_StampMaskToIntensity(benchmark::State& state) {
  OverlayBench bench(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  DrawTitleSlot();
  const IntensityBuffers& b = intensityBuffers;
  for (auto _ : state) {
    StampMaskToIntensity(kTitleSlot, b.front, b.bufferWidth, b.bufferHeight, 255);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampMaskToIntensity)->Args({640, 480})->Args({1920, 1080});

// A redraw: a fresh raster, two fonts, two lines and the capture of the whole raster.
void BM_RedrawTitleSlot(benchmark::State& state) {
  OverlayBench bench(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) DrawTitleSlot();
}
BENCHMARK(BM_RedrawTitleSlot)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
