// The per-frame move of the picture through the move map: bilinear resample of four neighbouring
// bytes in integer arithmetic, then the decay table; split into bands of rows over the worker
// pool, each band on the best kernel the processor has.
#include "layers/move/move_resample.h"

#include <climits>
#include <cstddef>

#include "layers/move/move_resample_simd.h"
#include "module/worker_pool.h"

namespace {

// Up to this many pixels across and down, the crossfade's 32-bit unsigned sums cannot wrap: a
// position of at most 4095 pixels in steps of 1/4096 (12 + 12 bits) times a weight of at most 256
// (8 bits) needs 32 bits. Larger pictures take 64-bit sums, which give the same value wherever the
// 32-bit ones do not wrap, and otherwise keep the position inside the picture.
constexpr int32_t kCrossfadeExactSize = 4096;
// The vector kernels carry positions and the width in signed 16-bit lanes.
constexpr int32_t kVectorLaneSize = 32767;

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
  const uint32_t sum =
      (static_cast<uint32_t>(b) >> 4) * (256 - w) + (static_cast<uint32_t>(f) >> 4) * w;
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

// Whether a vector kernel may take this picture: every offset into it fits a 32-bit lane, the
// width and positions fit 16-bit lanes, and a crossfade's sums fit 32 bits.
bool VectorFits(const MoveFrame& f, bool crossfade) {
  const int32_t limit = crossfade ? kCrossfadeExactSize : kVectorLaneSize;
  if (f.width > limit || f.height > limit) return false;
  return PixelCount(f) + 2 * static_cast<size_t>(f.width) + 2 <= static_cast<size_t>(INT32_MAX);
}

// The vector kernel does whole groups of pixels from first on; returns how many.
size_t VectorPixels(const MoveFrame& f, bool crossfade, size_t first, size_t count,
                    MoveKernel kernel) {
  if (kernel == MoveKernel::Portable || !VectorFits(f, crossfade)) return 0;
  // The AVX-512 kernel leaves narrow pictures and the last pixels short of 64 to the AVX2 one.
  if ((kernel == MoveKernel::Fastest || kernel == MoveKernel::Avx512) && MoveAvx512Available()) {
    const size_t done = MovePixelsAvx512(f, crossfade, first, count);
    return done + MovePixelsAvx2(f, crossfade, first + done, count - done);
  }
  if ((kernel == MoveKernel::Fastest || kernel == MoveKernel::Avx2) && MoveAvx2Available())
    return MovePixelsAvx2(f, crossfade, first, count);
  if ((kernel == MoveKernel::Fastest || kernel == MoveKernel::Wasm) && MoveWasmAvailable())
    return MovePixelsWasm(f, crossfade, first, count);
  if ((kernel == MoveKernel::Fastest || kernel == MoveKernel::Sse2) && MoveSse2Available())
    return MovePixelsSse2(f, crossfade, first, count);
  return 0;
}

void HoldPixels(const MoveFrame& f, size_t first, size_t end) {
  const ptrdiff_t width = f.width;
  const uint8_t* __restrict source = f.source;
  uint8_t* __restrict target = f.target;
  const MoveMapEntry* __restrict front = f.front;
  for (size_t k = first; k < end; ++k)
    target[k] = MovedByte(source, width, front[k].x, front[k].y, f.decay);
}

template <int32_t (*Mix)(int32_t, int32_t, uint32_t)>
void CrossfadePixels(const MoveFrame& f, size_t first, size_t end) {
  const ptrdiff_t width = f.width;
  const uint8_t* __restrict source = f.source;
  uint8_t* __restrict target = f.target;
  const MoveMapEntry* __restrict front = f.front;
  const MoveMapEntry* __restrict back = f.back;
  const uint32_t w = static_cast<uint32_t>(f.weight);
  for (size_t k = first; k < end; ++k) {
    const int32_t sx = Mix(back[k].x, front[k].x, w);
    const int32_t sy = Mix(back[k].y, front[k].y, w);
    target[k] = MovedByte(source, width, sx, sy, f.decay);
  }
}

struct BandJob {
  const MoveFrame* frame;
  bool crossfade;
  MoveKernel kernel;
};

void MoveBand(int32_t first, int32_t end, void* context) {
  const BandJob& job = *static_cast<const BandJob*>(context);
  MoveRows(*job.frame, job.crossfade, first, end, job.kernel);
}

void MoveInBands(const MoveFrame& f, bool crossfade, MoveKernel kernel) {
  if (PixelCount(f) == 0) return;
  BandJob job{&f, crossfade, kernel};
  RunInBands(f.height, RowsForThreads(f.width), MoveBand, &job);
}

}  // namespace

bool MoveKernelAvailable(MoveKernel kernel) {
  if (kernel == MoveKernel::Avx2) return MoveAvx2Available();
  if (kernel == MoveKernel::Avx512) return MoveAvx512Available();
  if (kernel == MoveKernel::Sse2) return MoveSse2Available();
  if (kernel == MoveKernel::Wasm) return MoveWasmAvailable();
  return true;
}

void MoveRows(const MoveFrame& f, bool crossfade, int32_t first, int32_t end, MoveKernel kernel) {
  if (PixelCount(f) == 0 || first >= end) return;
  const size_t from = static_cast<size_t>(first) * static_cast<size_t>(f.width);
  const size_t to = static_cast<size_t>(end) * static_cast<size_t>(f.width);
  const size_t rest = from + VectorPixels(f, crossfade, from, to - from, kernel);
  if (!crossfade)
    HoldPixels(f, rest, to);
  else if (f.width <= kCrossfadeExactSize && f.height <= kCrossfadeExactSize)
    CrossfadePixels<Crossfade32>(f, rest, to);
  else
    CrossfadePixels<Crossfade64>(f, rest, to);
}

void MoveHoldFrame(const MoveFrame& f, MoveKernel kernel) { MoveInBands(f, false, kernel); }

void MoveCrossfadeFrame(const MoveFrame& f, MoveKernel kernel) { MoveInBands(f, true, kernel); }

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
      sx = ((static_cast<uint32_t>(f.back[k].x) >> 4) * (256 - w) +
            (static_cast<uint32_t>(f.front[k].x) >> 4) * w) >>
           4;
      sy = ((static_cast<uint32_t>(f.back[k].y) >> 4) * (256 - w) +
            (static_cast<uint32_t>(f.front[k].y) >> 4) * w) >>
           4;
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
