// The per-frame geometry that every drawing step reads, and the row table.
#pragma once

#include <cstdint>

#include "module/module_record.h"

struct FrameGeometry {
  uint32_t* frame;
  int32_t width;
  int32_t height;
  int32_t pitch;  // in pixels
  const AudioFrame* audio;
  int32_t visibleHeight;  // width * letterBoxPercent / 100, at most height
  int32_t topRows;        // (height - visibleHeight) / 2
  int32_t firstRowBelow;  // topRows + visibleHeight
};
extern FrameGeometry frameGeometry;

// Row start offsets y * width into an IntensityBuffer. Grows, never shrinks.
struct RowTable {
  int32_t* rows;
  int32_t capacity;
  int32_t lastWidth = -1;  // the frame size the table was built for
  int32_t lastHeight = -1;
};
extern RowTable rowTable;

// Step 1 of a frame (RenderFrame): record the frame and compute the letterbox.
void RecordFrameGeometry(uint32_t* frame, int32_t width, int32_t height, int32_t pitch,
                         const AudioFrame* audio, int32_t letterBoxPercent);
// Step 3 of a frame: rebuild the row table when the frame size changed.
void UpdateRowTable();

void ResetFrameState();
