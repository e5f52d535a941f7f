// The text raster of the sides that draw glyphs themselves (POSIX with FreeType, the browser with
// its canvas): 32-bit pixels in ordinary memory, all black at first.
#pragma once

#include <cstdint>

struct TextRaster {
  int32_t width;
  int32_t height;
  uint32_t* pixels;  // width * height, row by row from the top
};
