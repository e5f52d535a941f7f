// The per-frame move of the picture: every pixel takes the bilinear resample of the previous
// picture at its map entry's source position, darkened through the decay table. Integer-only,
// no allocation; large pictures are split into bands of rows over the worker pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layers/move/move_map.h"

// One frame's move. source and target are the picture bytes of two intensity buffers of
// width x height with width + 1 guard bytes before and after; front (and, in a crossfade, back)
// hold width x height entries, each inside 0..(width - 1) and 0..(height - 1) in 16.16.
struct MoveFrame {
  const uint8_t* source;
  uint8_t* target;
  const MoveMapEntry* front;
  const MoveMapEntry* back;  // the incoming map of a crossfade
  int32_t width;
  int32_t height;
  int32_t weight;  // share of front out of 256; a crossfade needs 0 < weight < 255
  const uint8_t* decay;
};

// Which implementation does the work: the fastest one the processor has, one vector kernel in
// particular (32 pixels at a time with AVX2, 64 with AVX-512 and its byte permutes, 8 with SSE2;
// where the processor lacks it, or the picture is too large for its 16-bit lanes, the portable
// loop does the work instead; 8 with WebAssembly's vectors in the browser), or the portable
// one-pixel-at-a-time loop. All give the same bytes; tests hold each to the plain arithmetic of
// MoveFrameReference.
enum class MoveKernel { Fastest, Avx2, Sse2, Portable, Avx512, Wasm };
// True when the processor has the kernel (Fastest and Portable always).
bool MoveKernelAvailable(MoveKernel kernel);

// The front map alone, over the whole picture (in bands over the worker pool).
void MoveHoldFrame(const MoveFrame& f, MoveKernel kernel = MoveKernel::Fastest);
// Source positions interpolated between the back and the front map by weight.
void MoveCrossfadeFrame(const MoveFrame& f, MoveKernel kernel = MoveKernel::Fastest);
// Rows first .. end - 1 only, on the calling thread: what one band of the two above does.
void MoveRows(const MoveFrame& f, bool crossfade, int32_t first, int32_t end, MoveKernel kernel);

// The same move written out step by step, with the row starts taken from a row table
// (rows[y] = y * width). Tests hold the fast paths above to it bit for bit.
void MoveFrameReference(const MoveFrame& f, bool crossfade, const int32_t* rows);
