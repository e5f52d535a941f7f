#include "module/intensity_buffers.h"

#include <cstdlib>
#include <cstring>

#include "layers/move/decay_table.h"
#include "module/frame.h"

IntensityBuffers intensityBuffers{nullptr, nullptr, {nullptr, nullptr}, -1, -1};
Palette currentPalette{};

int EnsureIntensityBuffers() {
  IntensityBuffers& b = intensityBuffers;
  const FrameGeometry& g = frameGeometry;
  if (b.bufferWidth == -1) BuildDecayTable();
  if (b.bufferWidth == g.width && b.bufferHeight == g.visibleHeight && b.front != nullptr &&
      b.back != nullptr)
    return 0;
  b.bufferWidth = g.width;
  b.bufferHeight = g.visibleHeight;
  // Each block holds the picture with width + 1 guard bytes before and after it.
  const size_t blockSize = static_cast<size_t>(g.width) * static_cast<size_t>(g.visibleHeight) +
                           2 * static_cast<size_t>(g.width) + 2;
  uint8_t* pictures[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    std::free(b.blocks[i]);
    b.blocks[i] = static_cast<uint8_t*>(std::calloc(blockSize, 1));
    pictures[i] = b.blocks[i] != nullptr ? b.blocks[i] + g.width + 1 : nullptr;
  }
  b.front = pictures[0];
  b.back = pictures[1];
  return 1;
}

void SwapIntensityBuffers() {
  uint8_t* t = intensityBuffers.front;
  intensityBuffers.front = intensityBuffers.back;
  intensityBuffers.back = t;
}

void WriteFrame() {
  const FrameGeometry& g = frameGeometry;
  if (g.frame == nullptr || g.width <= 0 || g.height <= 0) return;
  uint32_t* row = g.frame;
  const size_t barBytes = sizeof(uint32_t) * static_cast<size_t>(g.width);
  for (int32_t y = 0; y < g.topRows; ++y, row += g.pitch) std::memset(row, 0, barBytes);
  const uint8_t* picture = intensityBuffers.front;
  // The buffers may lag the geometry only before the first move step of a frame size; then the
  // picture rows show as black rather than reading a buffer of another size.
  const bool pictureReady = picture != nullptr && intensityBuffers.bufferWidth == g.width &&
                            intensityBuffers.bufferHeight == g.visibleHeight;
  const uint32_t* colours = currentPalette.entries;
  for (int32_t y = 0; y < g.visibleHeight; ++y, row += g.pitch) {
    if (!pictureReady) {
      std::memset(row, 0, barBytes);
      continue;
    }
    const uint8_t* source = picture + static_cast<size_t>(y) * static_cast<size_t>(g.width);
    for (int32_t x = 0; x < g.width; ++x) row[x] = colours[source[x]];
  }
  for (int32_t y = g.firstRowBelow; y < g.height; ++y, row += g.pitch) std::memset(row, 0, barBytes);
}

void ResetIntensityBuffers() {
  IntensityBuffers& b = intensityBuffers;
  std::free(b.blocks[0]);
  std::free(b.blocks[1]);
  b = IntensityBuffers{nullptr, nullptr, {nullptr, nullptr}, -1, -1};
  currentPalette = Palette{};
}
