// The frame output beside its honest baseline. WriteFrame reads one intensity byte and writes one
// 32-bit pixel per picture pixel, through a 256-entry table; the baseline reads the same bytes and
// writes the same pixels in the same order with the table lookup replaced by arithmetic (the byte
// widened to 32 bits), so the ratio is what the lookup costs on top of the memory traffic. The goal
// is at most 1.5 times the baseline. Kernel and threads are arguments of WriteFrame.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <vector>

#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"
#include "module/worker_pool.h"

namespace {

void SetPixelCounter(benchmark::State& state, int64_t pixels) {
  state.counters["per_pixel"] =
      benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: width, height, threads (1: none), kernel (0 the fastest the processor has, 1 the
// portable loop, 2 the AVX2 kernel, which processors with AVX-512 never choose themselves). The
// picture fills the frame (no bars).
void BM_WriteFrame(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)),
                height = static_cast<int32_t>(state.range(1));
  const PaletteKernel kernels[] = {PaletteKernel::Fastest, PaletteKernel::Portable,
                                   PaletteKernel::Avx2};
  const PaletteKernel kernel = kernels[state.range(3)];
  if (!PaletteKernelAvailable(kernel)) {
    state.SkipWithError("the processor lacks this kernel");
    return;
  }
  ResetModuleState();
  SetWorkerPoolLimit(static_cast<int32_t>(state.range(2)));
  EnsureWorkerPool();
  std::vector<uint32_t> host(static_cast<size_t>(width) * height);
  RecordFrameGeometry(host.data(), width, height, width, nullptr, 100);
  EnsureIntensityBuffers();
  const size_t pixels = static_cast<size_t>(width) * frameGeometry.visibleHeight;
  for (size_t i = 0; i < pixels; ++i) intensityBuffers.front[i] = static_cast<uint8_t>(i * 7);
  for (uint32_t i = 0; i < 256; ++i) currentPalette.entries[i] = i * 0x010203u;
  for (auto _ : state) {
    WriteFrame(kernel);
    benchmark::ClobberMemory();
  }
  SetPixelCounter(state, static_cast<int64_t>(pixels));
  ResetModuleState();
  SetWorkerPoolLimit(0);
}
BENCHMARK(BM_WriteFrame)
    ->ArgNames({"w", "h", "threads", "kernel"})
    ->Args({640, 480, 1, 0})
    ->Args({1920, 1080, 1, 0})
    ->Args({3840, 2160, 1, 0})
    ->Args({640, 480, 1, 1})
    ->Args({1920, 1080, 1, 1})
    ->Args({3840, 2160, 1, 1})
    ->Args({640, 480, 1, 2})
    ->Args({1920, 1080, 1, 2})
    ->Args({3840, 2160, 1, 2})
    ->Args({1920, 1080, 8, 0})
    ->Args({3840, 2160, 8, 0})
    ->Args({1920, 1080, 8, 2})
    ->Args({3840, 2160, 8, 2})
    ->UseRealTime();

// The baseline's pass: byte k read, pixel k written as the byte widened to 32 bits, in the widest
// vectors the processor has (AVX-512: sixteen pixels a store; SSE2: four), so that the baseline
// runs at the speed of memory, not of a loop. On this work SSE2 was 5 to 20 % slower than AVX-512
// (and AVX2 in between), which would flatter the ratio.
__attribute__((target("avx512f"))) void WidenAvx512(const uint8_t* in, uint32_t* out,
                                                    size_t pixels) {
  for (size_t i = 0; i + 16 <= pixels; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // The zero-masking form with every lane kept is the plain widening; GCC 12's plain intrinsic
    // draws a warning on its undefined operand.
    _mm512_storeu_si512(out + i, _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes));
  }
}

void WidenSse2(const uint8_t* in, uint32_t* out, size_t pixels) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i + 16 <= pixels; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 12), _mm_unpackhi_epi16(high, zero));
  }
}

// The baseline, one thread. Argument: 1 for the SSE2 pass even where AVX-512 is there.
void BM_WriteFrameBaseline(benchmark::State& state) {
  const size_t pixels = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
  std::vector<uint8_t> picture(pixels);
  for (size_t i = 0; i < pixels; ++i) picture[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint32_t> host(pixels);
  __builtin_cpu_init();
  const bool avx512 = state.range(2) == 0 && __builtin_cpu_supports("avx512f");
  for (auto _ : state) {
    if (avx512)
      WidenAvx512(picture.data(), host.data(), pixels);
    else
      WidenSse2(picture.data(), host.data(), pixels);
    benchmark::ClobberMemory();
  }
  SetPixelCounter(state, static_cast<int64_t>(pixels));
}
BENCHMARK(BM_WriteFrameBaseline)
    ->ArgNames({"w", "h", "sse2"})
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1});

}  // namespace
