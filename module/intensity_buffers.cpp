#include "module/intensity_buffers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "layers/move/decay_table.h"
#include "module/frame.h"
#include "module/worker_pool.h"

IntensityBuffers intensityBuffers{};
Palette currentPalette{};

namespace {

// The bytes of one block: the picture with width + 1 guard bytes before and after it; 0 when the
// size cannot be had (no such frame exists, but the product must not wrap into a small block).
size_t BlockSize(int32_t width, int32_t visibleHeight) {
  if (width < 0 || visibleHeight < 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(visibleHeight) +
                         2 * static_cast<uint64_t>(width) + 2;
  return bytes > SIZE_MAX ? 0 : static_cast<size_t>(bytes);
}

void ReleaseBlocks(IntensityBuffers& b) {
  for (uint8_t*& block : b.blocks) {
    std::free(block);
    block = nullptr;
  }
  b.front = nullptr;
  b.back = nullptr;
}

}  // namespace

// When a block cannot be had, neither buffer exists: every step that draws checks for the
// buffers, the output shows the picture rows black, and the next frame tries again.
int EnsureIntensityBuffers() {
  IntensityBuffers& b = intensityBuffers;
  const FrameGeometry& g = frameGeometry;
  // A call up into layers/move: the decay table is drawn from the generator at the buffers' first
  // use, so its place in the sequence of draws is that of the first frame.
  if (b.bufferWidth == -1) BuildDecayTable();
  if (b.bufferWidth == g.width && b.bufferHeight == g.visibleHeight && b.front != nullptr &&
      b.back != nullptr)
    return 0;
  b.bufferWidth = g.width;
  b.bufferHeight = g.visibleHeight;
  const size_t blockSize = BlockSize(g.width, g.visibleHeight);
  for (uint8_t*& block : b.blocks) {
    std::free(block);
    block = blockSize != 0 ? static_cast<uint8_t*>(std::calloc(blockSize, 1)) : nullptr;
  }
  if (b.blocks[0] == nullptr || b.blocks[1] == nullptr) {
    ReleaseBlocks(b);
    return 1;
  }
  b.front = b.blocks[0] + g.width + 1;
  b.back = b.blocks[1] + g.width + 1;
  return 1;
}

void SwapIntensityBuffers() {
  uint8_t* t = intensityBuffers.front;
  intensityBuffers.front = intensityBuffers.back;
  intensityBuffers.back = t;
}

namespace {

// One picture row through the palette: one table lookup and one 32-bit store per pixel. The width
// comes in as a value, so that the stores into the host frame cannot make the compiler read it
// again on every pixel; four lookups are made before their four stores, so that the stores need
// not wait for each other's loads.
void MapRow(const uint8_t* source, uint32_t* out, int32_t width, const uint32_t* colours) {
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const uint32_t c0 = colours[source[x]], c1 = colours[source[x + 1]];
    const uint32_t c2 = colours[source[x + 2]], c3 = colours[source[x + 3]];
    out[x] = c0, out[x + 1] = c1, out[x + 2] = c2, out[x + 3] = c3;
  }
  for (; x < width; ++x) out[x] = colours[source[x]];
}

// The picture rows of one band of the output.
struct OutputBand {
  const uint8_t* picture;
  uint32_t* firstRow;  // host row of picture row 0
  int32_t width;
  int32_t pitch;
};

void WriteBand(int32_t first, int32_t end, void* context) {
  const OutputBand& band = *static_cast<const OutputBand*>(context);
  const uint32_t* colours = currentPalette.entries;
  for (int32_t y = first; y < end; ++y)
    MapRow(band.picture + static_cast<size_t>(y) * static_cast<size_t>(band.width),
           band.firstRow + static_cast<ptrdiff_t>(y) * band.pitch, band.width, colours);
}

}  // namespace

// The bars on the calling thread, the picture rows in bands over the worker pool. (A vector
// gather of the colours, and AVX-512 permutes of the palette held in registers, were tried and
// measured slower than these scalar lookups: the table sits in the first-level cache, where plain
// loads are cheap.)
void WriteFrame() {
  const FrameGeometry& g = frameGeometry;
  if (g.frame == nullptr || g.width <= 0 || g.height <= 0) return;
  const int32_t width = g.width;
  uint32_t* row = g.frame;
  const size_t barBytes = sizeof(uint32_t) * static_cast<size_t>(width);
  for (int32_t y = 0; y < g.topRows; ++y, row += g.pitch) std::memset(row, 0, barBytes);
  const uint8_t* picture = intensityBuffers.front;
  // The buffers may lag the geometry only before the first move step of a frame size; then the
  // picture rows show as black rather than reading a buffer of another size.
  const bool pictureReady = picture != nullptr && intensityBuffers.bufferWidth == width &&
                            intensityBuffers.bufferHeight == g.visibleHeight;
  if (pictureReady) {
    OutputBand band{picture, row, width, g.pitch};
    RunInBands(g.visibleHeight, RowsForThreads(width), WriteBand, &band);
    row += static_cast<ptrdiff_t>(g.visibleHeight) * g.pitch;
  } else {
    for (int32_t y = 0; y < g.visibleHeight; ++y, row += g.pitch) std::memset(row, 0, barBytes);
  }
  for (int32_t y = g.firstRowBelow; y < g.height; ++y, row += g.pitch)
    std::memset(row, 0, barBytes);
}

void ResetIntensityBuffers() {
  IntensityBuffers& b = intensityBuffers;
  ReleaseBlocks(b);
  b = IntensityBuffers{};
  currentPalette = Palette{};
}
