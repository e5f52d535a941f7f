// The raster in memory: made, released and read the same way by every side that uses it.
#include "platform/posix/text_raster_memory.h"

#include <cstdlib>
#include <new>

#include "platform/text_raster.h"

// Builds a raster from two allocations, the struct and its zeroed pixel array, which must be
// released together; reads outside its bounds give 0, the same as a black pixel.
TextRaster* PlatformCreateTextRaster(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  // Dividing the limit keeps the check itself from overflowing: with a 32-bit size_t, 32768 by
  // 32768 is one pixel too many.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > SIZE_MAX / sizeof(uint32_t))
    return nullptr;
  TextRaster* raster = new (std::nothrow) TextRaster{width, height, nullptr};
  if (raster == nullptr) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  raster->pixels = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  if (raster->pixels == nullptr) {
    delete raster;
    return nullptr;
  }
  return raster;
}

void PlatformReleaseTextRaster(TextRaster* raster) {
  if (raster == nullptr) return;
  // The pixels came from calloc and the struct from new, hence free and delete.
  std::free(raster->pixels);
  delete raster;
}

uint32_t PlatformReadTextPixel(const TextRaster* raster, int32_t column, int32_t row) {
  if (raster == nullptr || column < 0 || row < 0 || column >= raster->width ||
      row >= raster->height)
    return 0;
  return raster->pixels[static_cast<size_t>(row) * static_cast<size_t>(raster->width) +
                        static_cast<size_t>(column)];
}
