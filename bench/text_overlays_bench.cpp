// The cost of the text overlays: the per-frame stamps, which are all an overlay costs on an
// ordinary frame, and the redraw of a slot, which happens only when its text or the size changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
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

// The script names as the display lays them out, with names of the shipped library's length.
void DrawNamesSlot() {
  const FrameGeometry& g = frameGeometry;
  const int32_t u = g.visibleHeight / 8;
  InvalidateTextSurface(kScriptNamesSlot);
  PrepareTextSurface(g.width, g.height, kScriptNamesSlot);
  SetSurfaceFont(kScriptNamesSlot, kOverlayFace, u * 9 / 10, kOverlayWeight);
  const char* lines[] = {"Current Scripts:", "Color: ember_glow", "Wave: twin_scope",
                         "Move: spiral_arms"};
  for (int i = 0; i < 4; ++i)
    DrawSurfaceText(kScriptNamesSlot, 5, g.visibleHeight - (4 - i) * u - 10 + 2 * i, lines[i],
                    kTextAlignLeft);
  CaptureTextMask(kScriptNamesSlot);
}

// The three overlays that are burnt into the picture, drawn into their slots as the module lays
// them out: 0 the song title (top left), 1 the splash (centred; DrawSplash draws it), 2 the
// script names (bottom left).
int DrawOverlay(int64_t overlay) {
  if (overlay == 0) DrawTitleSlot();
  if (overlay == 1) DrawSplash();
  if (overlay == 2) DrawNamesSlot();
  const int slots[] = {kTitleSlot, kSplashSlot, kScriptNamesSlot};
  return slots[overlay];
}

// The overlays at 640 x 480, 1920 x 1080 and 3840 x 2160, with the last argument's values.
void OverlaysAtEverySize(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> overlays,
                         const char* last, std::initializer_list<int64_t> values) {
  b->ArgNames({"w", "h", "overlay", last});
  for (int64_t overlay : overlays)
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}, {3840, 2160}})
      for (int64_t v : values) b->Args({w, h, overlay, v});
}

// The kernels by number: 1 the portable loop, 2 SSE2, 3 AVX2, 4 AVX-512 (StampKernel's order).
void EveryKernel(benchmark::internal::Benchmark* b) {
  OverlaysAtEverySize(b, {0, 1, 2}, "kernel", {1, 2, 3, 4});
}
// The overlays that are painted over the host frame: the title and the script names.
void FrameOverlaysEveryKernel(benchmark::internal::Benchmark* b) {
  OverlaysAtEverySize(b, {0, 2}, "kernel", {1, 2, 3, 4});
}
// The baseline over the whole mask (0) and over the rows and columns of its ink (1).
void WholeAndInk(benchmark::internal::Benchmark* b) {
  OverlaysAtEverySize(b, {0, 1, 2}, "ink", {0, 1});
}

// Arguments: width, height, overlay (as DrawOverlay numbers them), kernel.
void BM_StampMaskToIntensity(benchmark::State& state) {
  const auto kernel = static_cast<StampKernel>(state.range(3));
  if (!StampKernelAvailable(kernel)) return state.SkipWithError("the processor lacks the kernel");
  OverlayBench bench(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const int slot = DrawOverlay(state.range(2));
  const IntensityBuffers& b = intensityBuffers;
  for (auto _ : state) {
    StampMaskToIntensity(slot, b.front, b.bufferWidth, b.bufferHeight, 255, kernel);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampMaskToIntensity)->Apply(EveryKernel);

// The overlay painted over the host frame on every frame it is shown, as the title and the script
// names are for 150 frames. Arguments: width, height, overlay (0 or 2), kernel.
void BM_StampMaskToFrame(benchmark::State& state) {
  const auto kernel = static_cast<StampKernel>(state.range(3));
  if (!StampKernelAvailable(kernel)) return state.SkipWithError("the processor lacks the kernel");
  OverlayBench bench(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const int slot = DrawOverlay(state.range(2));
  const FrameGeometry& g = frameGeometry;
  for (auto _ : state) {
    StampMaskToFrame(slot, g.frame, g.width, g.height, g.pitch, g.topRows, 0xFFFFFF, kernel);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampMaskToFrame)->Apply(FrameOverlaysEveryKernel);

// The baseline of the intensity stamp: mask bytes copied as they are into the picture, row by row,
// with the C library's copy. With ink 0 the copy takes every byte a stamp that looks at the
// whole mask must read (the rows and columns the mask and the picture share), with ink 1 only the
// rows and columns that hold the mask's ink, which are what the stamp reads. For the splash (a
// 0/255 mask stamped with 255 into a picture just cleared to 0) either copy leaves the very bytes
// the stamp leaves, without a test of any byte: the same bytes read, the same picture.
void BM_StampBaselineMaskCopy(benchmark::State& state) {
  OverlayBench bench(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const TextSurface& s = textState.surfaces[DrawOverlay(state.range(2))];
  const IntensityBuffers& b = intensityBuffers;
  const bool ink = state.range(3) != 0;
  const int32_t top = ink ? s.inkTop : 0, left = ink ? s.inkLeft : 0;
  const int32_t bottom = std::min(ink ? s.inkBottom : s.height, b.bufferHeight);
  const int32_t right = std::min(ink ? s.inkRight : s.width, b.bufferWidth);
  for (auto _ : state) {
    for (int32_t r = top; r < bottom; ++r)
      std::memcpy(b.front + static_cast<size_t>(r) * b.bufferWidth + left,
                  s.mask + static_cast<size_t>(r) * s.width + left,
                  static_cast<size_t>(right - left));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampBaselineMaskCopy)->Apply(WholeAndInk);

// A redraw: a fresh raster, two fonts, two lines and the capture of the whole raster.
void BM_RedrawTitleSlot(benchmark::State& state) {
  OverlayBench bench(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) DrawTitleSlot();
}
BENCHMARK(BM_RedrawTitleSlot)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
