#include "tests/win32/kernel_checks.h"

#include <cstdio>
#include <vector>

#include "module/palette_rows.h"
#include "tests/win32/host_checks.h"

namespace {

// Where a kernel's host rows first differ from the loop's: the width, the index in the host
// buffer (-1 when they are the same) and the two values. Widths around the kernels' groups of 8
// and 64 pixels, a pitch wider than the row, and a palette with all four bytes of its entries in
// use.
struct Difference {
  int32_t width = 0, index = -1;
  uint32_t kernel = 0, portable = 0;
};

Difference FirstDifference(PaletteKernel kernel) {
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x9E3779B9u + 0x01020304u;
  constexpr int32_t kRows = 3, kGap = 3;
  for (int32_t width : {1, 7, 8, 9, 63, 64, 65, 1000}) {
    const int32_t pitch = width + kGap;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * kRows);
    for (size_t k = 0; k < picture.size(); ++k)
      picture[k] = static_cast<uint8_t>(k * 113 + k / 256);
    std::vector<uint32_t> fast(static_cast<size_t>(pitch) * kRows, 0xDEADBEEF), plain = fast;
    MapPaletteRows(colours, picture.data(), fast.data(), width, pitch, kRows, kernel);
    MapPaletteRows(colours, picture.data(), plain.data(), width, pitch, kRows,
                   PaletteKernel::Portable);
    for (size_t k = 0; k < fast.size(); ++k)
      if (fast[k] != plain[k]) return {width, static_cast<int32_t>(k), fast[k], plain[k]};
  }
  return {};
}

}  // namespace

void CheckPaletteKernels() {
  const struct {
    PaletteKernel kernel;
    const char* name;
  } kernels[] = {{PaletteKernel::Avx512, "the AVX-512 palette kernel gives the loop's rows"},
                 {PaletteKernel::Avx2, "the AVX2 palette kernel gives the loop's rows"}};
  for (const auto& k : kernels) {
    if (!PaletteKernelAvailable(k.kernel)) {
      std::printf("  %s: not on this processor\n", k.name);
      continue;
    }
    const Difference d = FirstDifference(k.kernel);
    Check(d.index < 0, k.name, "width %d, pixel %d: %08x, the loop %08x", d.width, d.index,
          d.kernel, d.portable);
  }
}
