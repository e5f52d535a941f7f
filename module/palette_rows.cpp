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
  switch (kernel) {
    case PaletteKernel::Avx512:
      return PaletteAvx512Available();
    case PaletteKernel::Avx2:
      return PaletteAvx2Available();
    case PaletteKernel::Wasm:
      return PaletteWasmAvailable();
    default:
      return true;
  }
}

// Fastest takes the AVX-512 kernel before the AVX2 one: it looks its pixels up in registers,
// where the AVX2 kernel loads every entry from the palette. The browser has only its own.
PaletteKernel ChosenPaletteKernel(PaletteKernel kernel) {
  if (kernel == PaletteKernel::Fastest) {
    if (PaletteAvx512Available()) return PaletteKernel::Avx512;
    if (PaletteAvx2Available()) return PaletteKernel::Avx2;
    return PaletteWasmAvailable() ? PaletteKernel::Wasm : PaletteKernel::Portable;
  }
  return PaletteKernelAvailable(kernel) ? kernel : PaletteKernel::Portable;
}

void MapPaletteRows(const uint32_t* colours, const uint8_t* picture, uint32_t* out, int32_t width,
                    int32_t pitch, int32_t rows, PaletteKernel kernel) {
  switch (ChosenPaletteKernel(kernel)) {
    case PaletteKernel::Avx512:
      MapPaletteRowsAvx512(colours, picture, out, width, pitch, rows);
      return;
    case PaletteKernel::Avx2:
      MapPaletteRowsAvx2(colours, picture, out, width, pitch, rows);
      return;
    case PaletteKernel::Wasm:
      MapPaletteRowsWasm(colours, picture, out, width, pitch, rows);
      return;
    default:
      break;
  }
  for (int32_t y = 0; y < rows; ++y)
    MapRow(picture + static_cast<size_t>(y) * static_cast<size_t>(width),
           out + static_cast<ptrdiff_t>(y) * pitch, width, colours);
}
