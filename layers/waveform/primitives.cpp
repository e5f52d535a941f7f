// The drawing primitives. Every pixel they write lies in the drawable area, the picture without
// its outermost row and column on each side; anything else is skipped without a report.
#include "layers/waveform/primitives.h"

#include <cmath>
#include <cstdlib>

#include "module/frame.h"
#include "module/intensity_buffers.h"

namespace {

// 16.16 fixed point: one pixel is this many units.
constexpr int64_t kFixedOne = 65536;

// The picture the primitives draw into in this frame, fetched once per call.
struct DrawTarget {
  uint8_t* picture;
  const int32_t* rows;
  int32_t width;
  int32_t height;
};

// The front buffer and the row table may lag the geometry (no move step yet at this size, or a
// failed allocation); then there is nothing to draw into. A picture narrower or lower than three
// pixels has no drawable area at all.
bool CurrentTarget(DrawTarget& target) {
  const FrameGeometry& g = frameGeometry;
  const IntensityBuffers& b = intensityBuffers;
  if (b.front == nullptr || b.bufferWidth != g.width || b.bufferHeight != g.visibleHeight)
    return false;
  if (rowTable.rows == nullptr || rowTable.lastWidth != g.width) return false;
  if (rowTable.capacity < g.visibleHeight || rowTable.lastHeight < g.visibleHeight) return false;
  if (g.width < 3 || g.visibleHeight < 3) return false;
  target = DrawTarget{b.front, rowTable.rows, g.width, g.visibleHeight};
  return true;
}

// For positions in 64 bits, or in 32 where they are known to fit (the line's inner loop).
template <class Int>
bool Drawable(const DrawTarget& target, Int x, Int y) {
  return x >= 1 && x < target.width - 1 && y >= 1 && y < target.height - 1;
}

// The blend table. The saturating sum is formed in a full-width integer with p unsigned.
inline void Combine(uint8_t* pixel, int32_t value, int32_t blend) {
  switch (blend) {
    case kBlendSaturatingAdd: {
      const int64_t sum = static_cast<int64_t>(*pixel) + value;
      *pixel = sum > 255 ? uint8_t{255} : static_cast<uint8_t>(sum);
      break;
    }
    case kBlendMaximum:
      if (*pixel < value) *pixel = static_cast<uint8_t>(value);
      break;
    default:
      *pixel = static_cast<uint8_t>(value);
      break;
  }
}

template <class Int>
inline void CombineAt(const DrawTarget& target, Int x, Int y, int32_t value, int32_t blend) {
  Combine(target.picture + target.rows[y] + x, value, blend);
}

int64_t FloorDivide(int64_t numerator, int64_t positiveDivisor) {
  int64_t q = numerator / positiveDivisor;
  if (numerator % positiveDivisor != 0 && numerator < 0) --q;
  return q;
}

int64_t CeilDivide(int64_t numerator, int64_t positiveDivisor) {
  int64_t q = numerator / positiveDivisor;
  if (numerator % positiveDivisor != 0 && numerator > 0) ++q;
  return q;
}

// Narrows the step range first..last of a line to the steps k whose pixel on one axis,
// origin + floor(k * step / 65536), lies in lo..hi. The pixel moves monotonically with k, so the
// steps that qualify form one interval, found exactly by integer division. Returns false when no
// step is left.
bool ClipSteps(int64_t origin, int64_t step, int64_t lo, int64_t hi, int64_t& first,
               int64_t& last) {
  const int64_t below = lo - origin;  // the offset floor(k * step / 65536) must reach
  const int64_t above = hi - origin;  // and must not pass
  int64_t kMin = first;
  int64_t kMax = last;
  if (step == 0) {
    if (below > 0 || above < 0) return false;
  } else if (step > 0) {
    kMin = CeilDivide(below * kFixedOne, step);
    kMax = CeilDivide((above + 1) * kFixedOne, step) - 1;
  } else {
    // floor(-k * t / 65536) = -ceil(k * t / 65536) with t = -step.
    const int64_t t = -step;
    kMin = FloorDivide((-above - 1) * kFixedOne, t) + 1;
    kMax = FloorDivide(-below * kFixedOne, t);
  }
  if (kMin > first) first = kMin;
  if (kMax < last) last = kMax;
  return first <= last;
}

// (d * 65536) / n, truncating toward zero. Segments within the 32-bit range of the stepping
// divide in 32 bits, which is faster and gives the same quotient.
int64_t FixedStep(int64_t d, int64_t n) {
  if (n <= 32767) return static_cast<int32_t>(d * kFixedOne) / static_cast<int32_t>(n);
  return d * kFixedOne / n;
}

// floor(sqrt(n)) for 0 <= n < 2^52, exactly. The root's estimate is below 2^26 and is converted
// to 32 bits, which 32-bit x86 does in one instruction (to 64 bits it takes the x87 unit and two
// control-word switches).
int64_t IntegerSquareRoot(int64_t n) {
  int64_t s = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
  while (s > 0 && s * s > n) --s;
  while ((s + 1) * (s + 1) <= n) ++s;
  return s;
}

}  // namespace

int32_t BlendTypeFromNumber(double number) {
  if (number >= 1.5) return kBlendMaximum;
  if (number >= 0.5) return kBlendSaturatingAdd;
  return kBlendReplace;
}

void PlotPixel(int32_t x, int32_t y, int32_t value, int32_t blend) {
  DrawTarget target;
  if (!CurrentTarget(target) || !Drawable(target, x, y)) return;
  CombineAt(target, x, y, value, blend);
}

namespace {

// Steps first..last of a line from (x0, y0): the pixels (x0 + (k * stepX >> 16), ...), in the
// integer type Int.
template <class Int>
void StepLine(const DrawTarget& target, Int x0, Int y0, Int stepX, Int stepY, Int first, Int last,
              int32_t value, int32_t blend) {
  Int offsetX = first * stepX;
  Int offsetY = first * stepY;
  for (Int k = first; k <= last; ++k) {
    const Int px = x0 + (offsetX >> 16);  // arithmetic shift: toward minus infinity
    const Int py = y0 + (offsetY >> 16);
    if (Drawable(target, px, py)) CombineAt(target, px, py, value, blend);
    offsetX += stepX;
    offsetY += stepY;
  }
}

}  // namespace

// The line visits the n = max(|dx|, |dy|) positions (x0 * 65536 + k * stepX) >> 16, ... for
// k = 0 .. n - 1, as 16.16 stepping does. The steps whose pixel falls outside the drawable area
// are cut off before stepping, and the positions are formed in 64 bits (in 32 where they are known
// to fit), so a segment of any length costs only its visible part and never overflows. Within
// +-32767 pixels this is exactly the 32-bit stepping; beyond, it is the same rule without the
// wrap-around.
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value, int32_t blend) {
  DrawTarget target;
  if (!CurrentTarget(target)) return;
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t n = std::llabs(dx) > std::llabs(dy) ? std::llabs(dx) : std::llabs(dy);
  if (n == 0) return;
  const int64_t stepX = FixedStep(dx, n);
  const int64_t stepY = FixedStep(dy, n);
  int64_t first = 0;
  int64_t last = n - 1;
  // Every position lies between the two end points, so a segment whose ends are both drawable
  // needs no clipping; the usual waveform segment takes this path.
  if (!Drawable(target, x0, y0) || !Drawable(target, x1, y1)) {
    if (!ClipSteps(x0, stepX, 1, target.width - 2, first, last)) return;
    if (!ClipSteps(y0, stepY, 1, target.height - 2, first, last)) return;
  } else if (n <= 32767) {
    // Both ends inside and at most 32767 steps of at most one pixel: every offset k * step
    // (n x 65536 at most) and every position fits 32 bits, in which 32-bit x86 steps in single
    // registers rather than pairs.
    StepLine<int32_t>(target, x0, y0, static_cast<int32_t>(stepX), static_cast<int32_t>(stepY), 0,
                      static_cast<int32_t>(n - 1), value, blend);
    return;
  }
  StepLine<int64_t>(target, x0, y0, stepX, stepY, first, last, value, blend);
}

namespace {

// The disc lights the pixels of the box of rows + 1 by cols + 1 whose squared distance from the
// centre is below limit. Each row's run of such pixels is found directly (|c - x0| at most
// floor(sqrt(limit - dr^2 - 1))) and cut to the drawable area, so that even a disc of millions of
// pixels costs only its visible rows. The walk is done in the integer type Int.
template <class Int>
void DrawDiscIn(const DrawTarget& target, Int x0, Int y0, Int rows, Int cols, int32_t value,
                int32_t blend) {
  const Int limit = (rows + cols) / 2;
  const Int top = y0 - rows / 2;
  const Int left = x0 - cols / 2;
  const Int rowFirst = top > 1 ? top : 1;
  const Int rowLast = top + rows < target.height - 2 ? top + rows : target.height - 2;
  for (Int r = rowFirst; r <= rowLast; ++r) {
    const Int dr = r - y0;
    if (dr * dr >= limit) continue;
    const Int reach = static_cast<Int>(IntegerSquareRoot(limit - dr * dr - 1));
    Int c0 = left > x0 - reach ? left : x0 - reach;
    Int c1 = left + cols < x0 + reach ? left + cols : x0 + reach;
    if (c0 < 1) c0 = 1;
    if (c1 > target.width - 2) c1 = target.width - 2;
    // The run lies inside the row now: its columns fit 32 bits.
    for (int32_t c = static_cast<int32_t>(c0); c <= static_cast<int32_t>(c1); ++c)
      CombineAt(target, c, static_cast<int32_t>(r), value, blend);
  }
}

// Discs up to 2^14 pixels across about centres within 2^30 of the origin (every disc a picture
// can hold whole, and more) walk in 32 bits, in which 32-bit x86 computes in single registers: a
// visited row is at most rows from the centre, so its square stays below 2^28, and no sum passes
// 2^31. Any other disc walks in 64 bits.
void DrawDisc(const DrawTarget& target, int64_t x0, int64_t y0, int64_t rows, int64_t cols,
              int32_t value, int32_t blend) {
  constexpr int64_t kLargestSize = int64_t{1} << 14;
  constexpr int64_t kFarthestCentre = int64_t{1} << 30;
  const bool fits = rows <= kLargestSize && cols <= kLargestSize && x0 >= -kFarthestCentre &&
                    x0 <= kFarthestCentre && y0 >= -kFarthestCentre && y0 <= kFarthestCentre;
  if (fits)
    DrawDiscIn<int32_t>(target, static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                        static_cast<int32_t>(rows), static_cast<int32_t>(cols), value, blend);
  else
    DrawDiscIn<int64_t>(target, x0, y0, rows, cols, value, blend);
}

}  // namespace

// A size below one pixel (256) dims the value by its fraction and counts as one pixel; both
// directions can dim.
void DrawParticleShape(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rowSize,
                       int32_t colSize, int32_t value, int32_t style, int32_t blend) {
  if (style == kParticleLineStyle) {
    DrawLine(x0, y0, x1, y1, value, blend);
    return;
  }
  if (rowSize < 16 || colSize < 16) return;
  int64_t v = value;
  if (rowSize < 256) {
    v = (v * rowSize) >> 8;
    rowSize = 256;
  }
  if (colSize < 256) {
    v = (v * colSize) >> 8;
    colSize = 256;
  }
  DrawTarget target;
  if (!CurrentTarget(target)) return;
  DrawDisc(target, x0, y0, rowSize >> 8, colSize >> 8, static_cast<int32_t>(v), blend);
}
