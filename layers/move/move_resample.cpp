// The per-frame move of the picture through the move map: bilinear resample of four neighbouring
// bytes in integer arithmetic, then the decay table.
#include "layers/move/move_resample.h"

#include <climits>
#include <cstddef>

#include "layers/move/move_resample_avx2.h"

namespace {

// Up to this many pixels across and down, the crossfade's 32-bit unsigned sums cannot wrap: a
// position of at most 4095 pixels in steps of 1/4096 (12 + 12 bits) times a weight of at most 256
// (8 bits) needs 32 bits. Larger pictures take 64-bit sums, which give the same value wherever the
// 32-bit ones do not wrap, and otherwise keep the position inside the picture.
constexpr int32_t kCrossfadeExactSize = 4096;

// The bilinear resample of the 2 x 2 bytes at p (p[1] right, p[width] below) by the 16-bit
// fractions fx, fy, with arithmetic shifts of signed products: a negative product rounds towards
// minus infinity.
inline int32_t Bilinear(const uint8_t* p, ptrdiff_t width, int32_t fx, int32_t fy) {
  const int32_t a = p[0];
  const int32_t b = p[1];
  const int32_t c = p[width];
  const int32_t d = p[width + 1];
  const int32_t top = a + (((b - a) * fx) >> 16);
  const int32_t bottom = c + (((d - c) * fx) >> 16);
  return top + (((bottom - top) * fy) >> 16);
}

// One output byte from a 16.16 source position. The row start y0 x width is the value the row
// table holds; it is formed here so that the step depends on nothing but its own buffers.
inline uint8_t MovedByte(const uint8_t* source, ptrdiff_t width, int32_t sx, int32_t sy,
                         const uint8_t* decay) {
  const ptrdiff_t x0 = sx >> 16;
  const ptrdiff_t y0 = sy >> 16;
  return decay[Bilinear(source + y0 * width + x0, width, sx & 0xFFFF, sy & 0xFFFF)];
}

// A crossfade coordinate: back and front positions each lose their low 4 bits, are weighted by
// 256 - w and w, and the sum loses 4 more bits, back to 16.16.
inline int32_t Crossfade32(int32_t b, int32_t f, uint32_t w) {
  const uint32_t sum = (static_cast<uint32_t>(b) >> 4) * (256 - w) + (static_cast<uint32_t>(f) >> 4) * w;
  return static_cast<int32_t>(sum >> 4);
}

inline int32_t Crossfade64(int32_t b, int32_t f, uint32_t w) {
  const uint64_t sum = static_cast<uint64_t>(static_cast<uint32_t>(b) >> 4) * (256 - w) +
                       static_cast<uint64_t>(static_cast<uint32_t>(f) >> 4) * w;
  return static_cast<int32_t>(static_cast<uint32_t>(sum >> 4));
}

size_t PixelCount(const MoveFrame& f) {
  if (f.width <= 0 || f.height <= 0) return 0;
  return static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
}

// The vector kernel takes whole groups of pixels when the processor has it and every
// offset into the picture fits its 32-bit lanes; the loops below finish from the returned pixel.
size_t VectorPixels(const MoveFrame& f, bool crossfade, MoveKernel kernel) {
  if (kernel != MoveKernel::Fastest || !MoveAvx2Available()) return 0;
  const size_t n = PixelCount(f);
  if (n + 2 * static_cast<size_t>(f.width) + 2 > static_cast<size_t>(INT32_MAX)) return 0;
  return MoveFrameAvx2(f, crossfade, n);
}

template <int32_t (*Mix)(int32_t, int32_t, uint32_t)>
void CrossfadeWith(const MoveFrame& f, size_t first) {
  const size_t n = PixelCount(f);
  const ptrdiff_t width = f.width;
  const uint8_t* __restrict source = f.source;
  uint8_t* __restrict target = f.target;
  const MoveMapEntry* __restrict front = f.front;
  const MoveMapEntry* __restrict back = f.back;
  const uint32_t w = static_cast<uint32_t>(f.weight);
  for (size_t k = first; k < n; ++k) {
    const int32_t sx = Mix(back[k].x, front[k].x, w);
    const int32_t sy = Mix(back[k].y, front[k].y, w);
    target[k] = MovedByte(source, width, sx, sy, f.decay);
  }
}

}  // namespace

void MoveHoldFrame(const MoveFrame& f, MoveKernel kernel) {
  const size_t first = VectorPixels(f, false, kernel);
  const size_t n = PixelCount(f);
  const ptrdiff_t width = f.width;
  const uint8_t* __restrict source = f.source;
  uint8_t* __restrict target = f.target;
  const MoveMapEntry* __restrict front = f.front;
  for (size_t k = first; k < n; ++k) target[k] = MovedByte(source, width, front[k].x, front[k].y, f.decay);
}

void MoveCrossfadeFrame(const MoveFrame& f, MoveKernel kernel) {
  if (f.width <= kCrossfadeExactSize && f.height <= kCrossfadeExactSize)
    CrossfadeWith<Crossfade32>(f, VectorPixels(f, true, kernel));
  else
    CrossfadeWith<Crossfade64>(f, 0);
}

// Pixel k = 0 .. W x H - 1 in row-major order: its source position (from the front map, or the
// crossfade of back and front), x0, y0 and the fractions, the four neighbours a, b, c, d, the
// top and bottom interpolations, v, and the decay table.
void MoveFrameReference(const MoveFrame& f, bool crossfade, const int32_t* rows) {
  const int32_t width = f.width;
  const int32_t count = f.width > 0 && f.height > 0 ? f.width * f.height : 0;
  for (int32_t k = 0; k < count; ++k) {
    uint32_t sx = static_cast<uint32_t>(f.front[k].x);
    uint32_t sy = static_cast<uint32_t>(f.front[k].y);
    if (crossfade) {
      const uint32_t w = static_cast<uint32_t>(f.weight);
      sx = ((static_cast<uint32_t>(f.back[k].x) >> 4) * (256 - w) + (static_cast<uint32_t>(f.front[k].x) >> 4) * w) >> 4;
      sy = ((static_cast<uint32_t>(f.back[k].y) >> 4) * (256 - w) + (static_cast<uint32_t>(f.front[k].y) >> 4) * w) >> 4;
    }
    const int32_t x0 = static_cast<int32_t>(sx) >> 16;
    const int32_t y0 = static_cast<int32_t>(sy) >> 16;
    const int32_t fx = static_cast<int32_t>(sx & 0xFFFF);
    const int32_t fy = static_cast<int32_t>(sy & 0xFFFF);
    const uint8_t* p = f.source + rows[y0] + x0;
    const int32_t a = p[0];
    const int32_t b = p[1];
    const int32_t c = p[width];
    const int32_t d = p[width + 1];
    const int32_t top = a + (((b - a) * fx) >> 16);
    const int32_t bottom = c + (((d - c) * fx) >> 16);
    const int32_t v = top + (((bottom - top) * fy) >> 16);
    f.target[k] = f.decay[v];
  }
}
