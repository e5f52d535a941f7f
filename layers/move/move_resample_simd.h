// The vector kernels of the move step, for x86 processors: AVX2 (chosen at run time when the
// processor has it, with the AVX-512 byte permutes where those are there too) and SSE2 (always
// there on the targets). Internal to the move layer:
// move_resample.cpp decides when they may run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layers/move/move_resample.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define RAVLO_MOVE_SIMD 1
#else
#define RAVLO_MOVE_SIMD 0
#endif
// The browser build has the SSE2 kernel too: Emscripten carries SSE2's intrinsics over to
// WebAssembly's 128-bit vectors (built with -msimd128 -msse2), with the same results lane by lane.
#if RAVLO_MOVE_SIMD || (defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__))
#define RAVLO_MOVE_SSE2 1
#else
#define RAVLO_MOVE_SSE2 0
#endif

// True when the processor (and the system, for the AVX state) has them; false where the kernels
// are not built.
bool MoveAvx2Available();
bool MoveAvx512Available();  // AVX-512 with the byte permutes (VBMI)
bool MoveSse2Available();

// Pixels first .. first + count - 1, whole groups of 32 (AVX2) or 8 (SSE2) of them; returns how
// many were done, and the caller finishes the rest. Both need every offset y x width + x + width +
// 2 of the picture to fit a signed 32-bit integer, a width and height of at most 32767 (positions
// and the width travel in 16-bit lanes) and, in a crossfade, at most 4096, where the 32-bit sums
// of the crossfade cannot wrap.
size_t MovePixelsAvx2(const MoveFrame& f, bool crossfade, size_t first, size_t count);
// How many of the groups of 16 pixels that MovePixelsAvx2 does over the same pixels take their
// neighbours from the row windows of their two halves of 8 (the others fetch them one pixel at a
// time), for the tests and benchmarks.
size_t MoveWindowedGroupsAvx2(const MoveFrame& f, bool crossfade, size_t first, size_t count);
// The AVX-512 kernel, 64 pixels at a time (whole groups of 64, on pictures at least 64 pixels wide
// and 2 high; 0 otherwise), with the neighbours picked out of row windows held in registers where
// the sources of 32 pixels lie close together. Same limits as the AVX2 kernel.
size_t MovePixelsAvx512(const MoveFrame& f, bool crossfade, size_t first, size_t count);
// How many of the halves of 32 pixels that MovePixelsAvx512 does over the same pixels take their
// neighbours from the row windows (the others gather them), for the benchmarks.
size_t MoveWindowedHalves(const MoveFrame& f, bool crossfade, size_t first, size_t count);
size_t MovePixelsSse2(const MoveFrame& f, bool crossfade, size_t first, size_t count);
// WebAssembly's kernel, 8 pixels at a time, in the browser only (false and 0 elsewhere); same
// limits as the SSE2 kernel.
bool MoveWasmAvailable();
size_t MovePixelsWasm(const MoveFrame& f, bool crossfade, size_t first, size_t count);

// Where the row windows of a run of pixels from k on start (the vector kernels pick neighbours out
// of such windows held in registers, bytes wide each): from the sources of the run's first and
// last pixel, centred on the middle of the two in x, on the upper of their rows in y. Clamped so
// that windows of rows y .. y + 2 stay inside the picture and its guard bytes (the last one ends
// on the last guard byte at most); the kernels check that every source of the run lies inside.
struct MoveWindow {
  int32_t x, y;
};

// The crossfade of one coordinate as the one-pixel loop forms it.
inline int32_t CrossfadeCoordinate(int32_t b, int32_t f, uint32_t w) {
  const uint32_t sum =
      (static_cast<uint32_t>(b) >> 4) * (256 - w) + (static_cast<uint32_t>(f) >> 4) * w;
  return static_cast<int32_t>(sum >> 4);
}

__attribute__((always_inline)) inline void WholeSource(const MoveFrame& f, bool crossfade, size_t k,
                                                       int32_t* x, int32_t* y) {
  if (!crossfade) {
    *x = f.front[k].x >> 16;
    *y = f.front[k].y >> 16;
    return;
  }
  const uint32_t w = static_cast<uint32_t>(f.weight);
  *x = CrossfadeCoordinate(f.back[k].x, f.front[k].x, w) >> 16;
  *y = CrossfadeCoordinate(f.back[k].y, f.front[k].y, w) >> 16;
}

// Inlined into the kernels' loops, where crossfade, run and bytes are constants.
__attribute__((always_inline)) inline MoveWindow PlaceMoveWindow(const MoveFrame& f, bool crossfade,
                                                                 size_t k, size_t run,
                                                                 int32_t bytes) {
  int32_t x0, y0, x1, y1;
  WholeSource(f, crossfade, k, &x0, &y0);
  WholeSource(f, crossfade, k + run - 1, &x1, &y1);
  int32_t x = ((x0 + x1) >> 1) - (bytes / 2 - 1);
  int32_t y = y0 < y1 ? y0 : y1;
  if (x > f.width - (bytes - 1)) x = f.width - (bytes - 1);
  if (y > f.height - 2) y = f.height - 2;
  return MoveWindow{x, y};
}
