#include "module/intensity_buffers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "layers/move/decay_table.h"
#include "module/clear_bytes.h"
#include "module/frame.h"
#include "module/palette_rows.h"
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

// The AVX-512 kernel's output goes to the worker pool only for pictures of at least this many
// pixels. On one thread it writes at the speed of the last-level cache: measured at 1920 x 1080
// (8 MB of pixels) in 85 us, and slower with a pool of eight (110 us: waking the workers costs
// more than they save), as at 2560 x 1440 (158 against 166 us); at 3840 x 2160, whose 33 MB
// outgrow that cache, the pool takes it from 0.83 to 0.30 ms. The portable loop and the AVX2
// kernel, four times slower a pixel, keep the pool's own threshold.
constexpr int32_t kVectorPixelsForThreads = 1 << 22;

// The picture rows of one band of the output.
struct OutputBand {
  const uint8_t* picture;
  uint32_t* firstRow;  // host row of picture row 0
  int32_t width;
  int32_t pitch;
  PaletteKernel kernel;
};

void WriteBand(int32_t first, int32_t end, void* context) {
  const OutputBand& band = *static_cast<const OutputBand*>(context);
  MapPaletteRows(currentPalette.entries,
                 band.picture + static_cast<size_t>(first) * static_cast<size_t>(band.width),
                 band.firstRow + static_cast<ptrdiff_t>(first) * band.pitch, band.width, band.pitch,
                 end - first, band.kernel);
}

}  // namespace

// The bars on the calling thread, the picture rows in bands over the worker pool.
void WriteFrame(PaletteKernel kernel) {
  const FrameGeometry& g = frameGeometry;
  if (g.frame == nullptr || g.width <= 0 || g.height <= 0) return;
  const int32_t width = g.width;
  uint32_t* row = g.frame;
  const size_t barBytes = sizeof(uint32_t) * static_cast<size_t>(width);
  for (int32_t y = 0; y < g.topRows; ++y, row += g.pitch) ClearBytes(row, barBytes);
  const uint8_t* picture = intensityBuffers.front;
  // The buffers may lag the geometry only before the first move step of a frame size; then the
  // picture rows show as black rather than reading a buffer of another size.
  const bool pictureReady = picture != nullptr && intensityBuffers.bufferWidth == width &&
                            intensityBuffers.bufferHeight == g.visibleHeight;
  if (pictureReady) {
    OutputBand band{picture, row, width, g.pitch, kernel};
    const int32_t pixelsForThreads = ChosenPaletteKernel(kernel) == PaletteKernel::Avx512
                                         ? kVectorPixelsForThreads
                                         : kPixelsForThreads;
    RunInBands(g.visibleHeight, RowsForThreads(width, pixelsForThreads), WriteBand, &band);
    row += static_cast<ptrdiff_t>(g.visibleHeight) * g.pitch;
  } else {
    for (int32_t y = 0; y < g.visibleHeight; ++y, row += g.pitch) ClearBytes(row, barBytes);
  }
  for (int32_t y = g.firstRowBelow; y < g.height; ++y, row += g.pitch) ClearBytes(row, barBytes);
}

void ResetIntensityBuffers() {
  IntensityBuffers& b = intensityBuffers;
  ReleaseBlocks(b);
  b = IntensityBuffers{};
  currentPalette = Palette{};
}
