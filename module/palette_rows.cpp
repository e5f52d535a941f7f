#include "module/palette_rows.h"

#include <cstddef>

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

}  // namespace

bool PaletteKernelAvailable(PaletteKernel kernel) {
  return kernel != PaletteKernel::Avx512 || PaletteAvx512Available();
}

bool PaletteKernelIsVector(PaletteKernel kernel) {
  return kernel != PaletteKernel::Portable && PaletteAvx512Available();
}

void MapPaletteRows(const uint32_t* colours, const uint8_t* picture, uint32_t* out, int32_t width,
                    int32_t pitch, int32_t rows, PaletteKernel kernel) {
  if (PaletteKernelIsVector(kernel)) {
    MapPaletteRowsAvx512(colours, picture, out, width, pitch, rows);
    return;
  }
  for (int32_t y = 0; y < rows; ++y)
    MapRow(picture + static_cast<size_t>(y) * static_cast<size_t>(width),
           out + static_cast<ptrdiff_t>(y) * pitch, width, colours);
}
