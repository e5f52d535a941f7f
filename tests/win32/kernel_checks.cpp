#include "tests/win32/kernel_checks.h"

#include <cstdio>
#include <vector>

#include "layers/move/move_resample.h"
#include "module/palette_rows.h"
#include "text/mask_stamp.h"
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

// A picture of width x height with its guard bytes, as the intensity buffers lay it out.
std::vector<uint8_t> PictureBlock(int32_t width, int32_t height) {
  return std::vector<uint8_t>(static_cast<size_t>(width) * height + 2 * width + 2);
}

// A map entry inside the picture: the last column and row without a fraction.
MoveMapEntry Inside(double x, double y, int32_t width, int32_t height) {
  const auto clamp = [](double v, int32_t last) {
    return static_cast<int32_t>((v < 0 ? 0 : v > last ? last : v) * 65536);
  };
  return MoveMapEntry{clamp(x, width - 1), clamp(y, height - 1)};
}

// Where a move kernel's picture first differs from the plain arithmetic's (-1: nowhere), over
// pictures around the kernels' groups of 8, 16, 32 and 64 pixels, on a smooth turn and zoom (the
// row windows) and on sources scattered at random (the fetches), hold and crossfade.
struct MoveDifference {
  int32_t width = 0, height = 0, weight = 0, index = -1;
};

MoveDifference FirstMoveDifference(MoveKernel kernel) {
  uint8_t decay[256];
  for (int i = 0; i < 256; ++i) decay[i] = static_cast<uint8_t>(i * 167 + 13);
  uint32_t seed = 2026;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const auto& [w, h] :
       {std::pair{16, 2}, std::pair{17, 5}, std::pair{100, 7}, std::pair{640, 48}}) {
    std::vector<uint8_t> source = PictureBlock(w, h), fast = source, plain = source;
    for (uint8_t& b : source) b = static_cast<uint8_t>(next());
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<MoveMapEntry> smooth(n), scattered(n);
    std::vector<int32_t> rows(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
      rows[static_cast<size_t>(y)] = y * w;
      for (int32_t x = 0; x < w; ++x) {
        const double dx = x - w / 2.0, dy = y - h / 2.0;
        smooth[static_cast<size_t>(y) * w + x] =
            Inside(w / 2.0 + dx * 0.97 - dy * 0.03 + 0.3, h / 2.0 + dx * 0.03 + dy * 0.97, w, h);
        scattered[static_cast<size_t>(y) * w + x] = Inside(
            (next() % 65536) * (w - 1) / 65536.0, (next() % 65536) * (h - 1) / 65536.0, w, h);
      }
    }
    for (const std::vector<MoveMapEntry>* front : {&smooth, &scattered})
      for (int32_t weight : {0, 100}) {
        const std::vector<MoveMapEntry>& back = front == &smooth ? scattered : smooth;
        // The same frame twice, each writing into its own target.
        auto into = [&](std::vector<uint8_t>& target) {
          return MoveFrame{source.data() + w + 1,
                           target.data() + w + 1,
                           front->data(),
                           back.data(),
                           w,
                           h,
                           weight,
                           decay};
        };
        const MoveFrame f = into(fast);
        const MoveFrame p = into(plain);
        weight == 0 ? MoveHoldFrame(f, kernel) : MoveCrossfadeFrame(f, kernel);
        MoveFrameReference(p, weight != 0, rows.data());
        for (size_t k = 0; k < fast.size(); ++k)
          if (fast[k] != plain[k]) return {w, h, weight, static_cast<int32_t>(k)};
      }
  }
  return {};
}

}  // namespace

void CheckMoveKernels() {
  const struct {
    MoveKernel kernel;
    const char* name;
  } kernels[] = {{MoveKernel::Avx512, "the AVX-512 move kernel gives the plain arithmetic's bytes"},
                 {MoveKernel::Avx2, "the AVX2 move kernel gives the plain arithmetic's bytes"},
                 {MoveKernel::Sse2, "the SSE2 move kernel gives the plain arithmetic's bytes"}};
  for (const auto& k : kernels) {
    if (!MoveKernelAvailable(k.kernel)) {
      std::printf("  %s: not on this processor\n", k.name);
      continue;
    }
    const MoveDifference d = FirstMoveDifference(k.kernel);
    Check(d.index < 0, k.name, "%d x %d, weight %d: first at byte %d of the block", d.width,
          d.height, d.weight, d.index);
  }
}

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

namespace {

// Where a stamp kernel's picture bytes or host pixels first differ from the portable loop's (-1:
// nowhere), over widths around the groups of 16, 32 and 64 mask bytes, masks of scattered, dense
// and empty bytes, and pitches wider than the rows.
struct StampDifference {
  int32_t columns = 0, index = -1;
  bool colours = false;
};

StampDifference FirstStampDifference(StampKernel kernel) {
  constexpr int32_t kRows = 3;
  for (int32_t columns : {1, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 129, 1000}) {
    const size_t maskPitch = static_cast<size_t>(columns) + 5,
                 pitch = static_cast<size_t>(columns) + 3;
    for (int pattern = 0; pattern < 3; ++pattern) {
      std::vector<uint8_t> mask(maskPitch * kRows);
      for (size_t k = 0; k < mask.size(); ++k)
        mask[k] = pattern == 0 ? ((k * 37) % 11 < 3 ? 0xFF : 0) : pattern == 1 ? 1 : 0;
      std::vector<uint8_t> fast(pitch * kRows, 0x33), plain = fast;
      StampMaskRows(mask.data(), maskPitch, fast.data(), pitch, columns, kRows, 0x5A, kernel);
      StampMaskRows(mask.data(), maskPitch, plain.data(), pitch, columns, kRows, 0x5A,
                    StampKernel::Portable);
      for (size_t k = 0; k < fast.size(); ++k)
        if (fast[k] != plain[k]) return {columns, static_cast<int32_t>(k), false};
      std::vector<uint32_t> fastPixels(pitch * kRows, 0xDEADBEEF), plainPixels = fastPixels;
      const auto stride = static_cast<ptrdiff_t>(pitch);
      StampMaskColourRows(mask.data(), maskPitch, fastPixels.data(), stride, columns, kRows,
                          0xA512345A, kernel);
      StampMaskColourRows(mask.data(), maskPitch, plainPixels.data(), stride, columns, kRows,
                          0xA512345A, StampKernel::Portable);
      for (size_t k = 0; k < fastPixels.size(); ++k)
        if (fastPixels[k] != plainPixels[k]) return {columns, static_cast<int32_t>(k), true};
    }
  }
  return {};
}

}  // namespace

void CheckStampKernels() {
  const struct {
    StampKernel kernel;
    const char* name;
  } kernels[] = {{StampKernel::Avx512, "the AVX-512 stamp kernels give the loop's bytes"},
                 {StampKernel::Avx2, "the AVX2 stamp kernels give the loop's bytes"},
                 {StampKernel::Sse2, "the SSE2 stamp kernels give the loop's bytes"}};
  for (const auto& k : kernels) {
    if (!StampKernelAvailable(k.kernel)) {
      std::printf("  %s: not on this processor\n", k.name);
      continue;
    }
    const StampDifference d = FirstStampDifference(k.kernel);
    Check(d.index < 0, k.name, "%d columns: first at %s %d", d.columns,
          d.colours ? "pixel" : "byte", d.index);
  }
}
