#include "host/common/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace {

// The sample positions of one axis: output pixel i's centre lies at (i + 0.5) * from / to in the
// source, and is filtered between the source pixels whose centres lie either side of it; beyond
// the first and last centres the edge pixel holds. Positions are in 256ths of a source pixel,
// rounded to the nearest, formed in 64 bits (8192 * 2 * 8192 * 256 exceeds 32).
void FitAxis(int from, int to, std::vector<int32_t>* before, std::vector<int32_t>* after,
             std::vector<uint16_t>* weight) {
  before->resize(static_cast<size_t>(to));
  after->resize(static_cast<size_t>(to));
  weight->resize(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    long long at = ((2ll * i + 1) * from * 256 + to) / (2ll * to) - 128;
    int first = static_cast<int>(std::max(0ll, at) / 256);
    int share = at < 0 ? 0 : static_cast<int>(at % 256);
    if (first >= from - 1) first = from - 1, share = 0;
    (*before)[static_cast<size_t>(i)] = first;
    (*after)[static_cast<size_t>(i)] = share == 0 ? first : first + 1;
    (*weight)[static_cast<size_t>(i)] = static_cast<uint16_t>(share);
  }
}

// Sixteen bytes (four pixels) of each, widened to sixteen 16-bit lanes (GCC's and Clang's vector
// types: one vector multiply a lane on any machine with vector registers). The lanes hold at most
// 255 * 256 + 128, within 16 bits.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));

// Four pixels of p and q mixed byte by byte, q's share in 256ths in each byte's lane.
inline void MixFour(const uint32_t* p, const uint32_t* q, Lanes16 share, uint32_t* out) {
  Bytes16 a, b;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, q, sizeof b);
  const Lanes16 keep = 256 - share;
  Lanes16 mixed = (__builtin_convertvector(a, Lanes16) * keep +
                   __builtin_convertvector(b, Lanes16) * share + 128) >>
                  8;
  Bytes16 bytes = __builtin_convertvector(mixed, Bytes16);
  std::memcpy(out, &bytes, sizeof bytes);
}

// The last one to three pixels of a row scaled across, from x on.
void MixLast(const PictureScaler& s, const uint32_t* row, int x, uint32_t* out) {
  uint32_t p[4] = {}, q[4] = {}, mixed[4];
  uint16_t share[16] = {};
  const int n = s.toWidth - x;
  for (int k = 0; k < n; ++k) {
    p[k] = row[s.columnBefore[static_cast<size_t>(x + k)]];
    q[k] = row[s.columnAfter[static_cast<size_t>(x + k)]];
  }
  std::memcpy(share, &s.columnLanes[static_cast<size_t>(x) * 4], static_cast<size_t>(n) * 8);
  Lanes16 lanes;
  std::memcpy(&lanes, share, sizeof lanes);
  MixFour(p, q, lanes, mixed);
  std::memcpy(out + x, mixed, static_cast<size_t>(n) * 4);
}

// One source row scaled across to the output's width: the two source pixels of four output
// pixels gathered, then mixed together.
void ScaleAcross(const PictureScaler& s, const uint32_t* row, uint32_t* out) {
  int x = 0;
  for (; x + 4 <= s.toWidth; x += 4) {
    uint32_t p[4], q[4];
    for (int k = 0; k < 4; ++k) {
      p[k] = row[s.columnBefore[static_cast<size_t>(x + k)]];
      q[k] = row[s.columnAfter[static_cast<size_t>(x + k)]];
    }
    Lanes16 share;
    std::memcpy(&share, &s.columnLanes[static_cast<size_t>(x) * 4], sizeof share);
    MixFour(p, q, share, out + x);
  }
  if (x < s.toWidth) MixLast(s, row, x, out);
}

// One output row between two scaled source rows, four pixels at a time.
void MixRows(const uint32_t* before, const uint32_t* after, uint32_t share, uint32_t* out,
             int width) {
  if (share == 0) {
    std::memcpy(out, before, static_cast<size_t>(width) * 4);
    return;
  }
  const Lanes16 lanes = static_cast<uint16_t>(share) + Lanes16{};
  int x = 0;
  for (; x + 4 <= width; x += 4) MixFour(before + x, after + x, lanes, out + x);
  if (x == width) return;
  uint32_t p[4] = {}, q[4] = {}, mixed[4];
  std::memcpy(p, before + x, static_cast<size_t>(width - x) * 4);
  std::memcpy(q, after + x, static_cast<size_t>(width - x) * 4);
  MixFour(p, q, lanes, mixed);
  std::memcpy(out + x, mixed, static_cast<size_t>(width - x) * 4);
}

// The source row scaled across, from the two kept when it is one of them.
const uint32_t* Across(PictureScaler* s, const uint32_t* from, int fromPitch, int row) {
  if (row == s->acrossBeforeRow) return s->acrossBefore.data();
  if (row == s->acrossAfterRow) return s->acrossAfter.data();
  // Rows go downwards, so the row kept as "after" is the next one's "before".
  std::swap(s->acrossBefore, s->acrossAfter);
  s->acrossBeforeRow = s->acrossAfterRow;
  s->acrossAfterRow = row;
  ScaleAcross(*s, from + static_cast<size_t>(row) * fromPitch, s->acrossAfter.data());
  return s->acrossAfter.data();
}

}  // namespace

PictureRect FitPictureIn(int width, int height, int windowWidth, int windowHeight) {
  PictureRect r{0, 0, windowWidth, windowHeight};
  long long wide = static_cast<long long>(width) * windowHeight;
  long long tall = static_cast<long long>(height) * windowWidth;
  if (wide > tall)
    r.height = std::max(1, static_cast<int>(tall / width));
  else if (wide < tall)
    r.width = std::max(1, static_cast<int>(wide / height));
  r.x = (windowWidth - r.width) / 2;
  r.y = (windowHeight - r.height) / 2;
  return r;
}

void FitPictureScaler(PictureScaler* s, int fromWidth, int fromHeight, int toWidth, int toHeight) {
  if (s->fromWidth == fromWidth && s->fromHeight == fromHeight && s->toWidth == toWidth &&
      s->toHeight == toHeight)
    return;
  s->fromWidth = fromWidth;
  s->fromHeight = fromHeight;
  s->toWidth = toWidth;
  s->toHeight = toHeight;
  FitAxis(fromWidth, toWidth, &s->columnBefore, &s->columnAfter, &s->columnWeight);
  FitAxis(fromHeight, toHeight, &s->rowBefore, &s->rowAfter, &s->rowWeight);
  s->columnLanes.resize(static_cast<size_t>(toWidth) * 4);
  for (size_t i = 0; i < s->columnLanes.size(); ++i) s->columnLanes[i] = s->columnWeight[i / 4];
  s->acrossBefore.resize(static_cast<size_t>(toWidth));
  s->acrossAfter.resize(static_cast<size_t>(toWidth));
}

void ScalePicture(PictureScaler* s, const uint32_t* from, int fromPitch, uint32_t* to,
                  int toPitch) {
  if (s->fromWidth == s->toWidth && s->fromHeight == s->toHeight) {
    for (int y = 0; y < s->toHeight; ++y)
      std::memcpy(to + static_cast<size_t>(y) * toPitch, from + static_cast<size_t>(y) * fromPitch,
                  static_cast<size_t>(s->toWidth) * 4);
    return;
  }
  // The rows kept from the last frame hold that frame's pixels.
  s->acrossBeforeRow = s->acrossAfterRow = -1;
  for (int y = 0; y < s->toHeight; ++y) {
    const uint32_t* before = Across(s, from, fromPitch, s->rowBefore[static_cast<size_t>(y)]);
    const uint32_t* after = Across(s, from, fromPitch, s->rowAfter[static_cast<size_t>(y)]);
    MixRows(before, after, s->rowWeight[static_cast<size_t>(y)],
            to + static_cast<size_t>(y) * toPitch, s->toWidth);
  }
}
