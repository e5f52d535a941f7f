// The move step 32 pixels at a time, for x86-64 processors with AVX2. Internal to the move
// layer: move_resample.cpp decides when it may run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layers/move/move_resample.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define RAVLO_MOVE_AVX2 1
#else
#define RAVLO_MOVE_AVX2 0
#endif

// True when the processor has AVX2 (always false where the kernel is not built).
bool MoveAvx2Available();
// Moves the first pixels of the count, a multiple of 32 of them, and returns how many; the caller
// finishes the rest. Needs every offset y x width + x + width + 2 of the picture to fit a signed
// 32-bit integer, and in a crossfade a picture of at most 4096 pixels across and down, where the
// 32-bit sums of the crossfade cannot wrap.
size_t MoveFrameAvx2(const MoveFrame& f, bool crossfade, size_t count);
