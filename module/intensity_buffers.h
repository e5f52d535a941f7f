// The picture: two 8-bit intensity images with guard bytes, the palette they are shown through,
// and the output of the front image into the host frame.
#pragma once

#include <cstdint>

#include "module/palette_rows.h"

struct IntensityBuffers {
  uint8_t* front;  // first picture byte of the current picture
  uint8_t* back;   // first picture byte of the picture the move step writes next
  uint8_t* blocks[2];
  int32_t bufferWidth = -1;  // the picture size the buffers were made for
  int32_t bufferHeight = -1;
};
extern IntensityBuffers intensityBuffers;

// 256 colours 0x00RRGGBB; entry i is the colour of intensity i, entry 255 that of on-screen text.
struct Palette {
  uint32_t entries[256];
};
// The palette of the current frame, left by the palette schedule.
extern Palette currentPalette;

// Returns 1 when it has just (re)allocated the buffers, 0 when they were already right.
int EnsureIntensityBuffers();
void SwapIntensityBuffers();
// Step 8 of a frame: front through currentPalette into the host frame, with black bars. The
// kernel is for tests and benchmarks; every kernel gives the same pixels.
void WriteFrame(PaletteKernel kernel = PaletteKernel::Fastest);

void ResetIntensityBuffers();
