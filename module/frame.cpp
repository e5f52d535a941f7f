#include "module/frame.h"

#include <cstdlib>

FrameGeometry frameGeometry{};
RowTable rowTable{};

void RecordFrameGeometry(uint32_t* frame, int32_t width, int32_t height, int32_t pitch,
                         const AudioFrame* audio, int32_t letterBoxPercent) {
  FrameGeometry& g = frameGeometry;
  g.frame = frame;
  g.width = width;
  g.height = height;
  g.pitch = pitch;
  g.audio = audio;
  // 64-bit product: a huge width times 100 must not overflow.
  int64_t visible = static_cast<int64_t>(width) * letterBoxPercent / 100;
  if (visible > height) visible = height;
  if (visible < 0) visible = 0;
  g.visibleHeight = static_cast<int32_t>(visible);
  g.topRows = (height - g.visibleHeight) / 2;
  g.firstRowBelow = g.topRows + g.visibleHeight;
}

// The table is refilled only when the size changed, and reallocated only when it must grow. When
// the memory cannot be had the table stays empty and unbuilt, so that its users draw nothing and
// the next frame tries again.
void UpdateRowTable() {
  const FrameGeometry& g = frameGeometry;
  if (g.width == rowTable.lastWidth && g.height == rowTable.lastHeight) return;
  rowTable.lastWidth = g.width;
  rowTable.lastHeight = g.height;
  if (rowTable.capacity < g.height) {
    std::free(rowTable.rows);
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(g.height);
    rowTable.rows = static_cast<int32_t*>(std::malloc(bytes));
    rowTable.capacity = rowTable.rows != nullptr ? g.height : 0;
    if (rowTable.rows == nullptr) {
      rowTable.lastWidth = -1;
      rowTable.lastHeight = -1;
      return;
    }
  }
  // 64-bit products: no frame the host can hold overflows, but nothing here may be undefined.
  for (int32_t i = 0; i < g.height; ++i)
    rowTable.rows[i] = static_cast<int32_t>(static_cast<int64_t>(i) * g.width);
}

void ResetFrameState() {
  frameGeometry = FrameGeometry{};
  std::free(rowTable.rows);
  rowTable = RowTable{};
}
