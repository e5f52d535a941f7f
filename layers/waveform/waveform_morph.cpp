#include "layers/waveform/waveform_morph.h"

#include "layers/waveform/primitives.h"
#include "layers/waveform/waveform_script.h"

namespace {

// A Paths count as a table index bound: 1..16 (binding limits it to 1..15 already).
int32_t LimitPathCount(int32_t paths) {
  return paths < 1 ? 1 : (paths > kWavePathTables ? kWavePathTables : paths);
}

// (p * oldWeight + q * newWeight) >> 8, formed in 64 bits so that no weights can overflow it, or
// in 32 where the weights are below 2^15 in size and the sum of two products of a 16-bit point
// fits (32-bit x86 multiplies 64-bit numbers in several steps).
template <class Int>
struct Mixer {
  Int oldWeight;
  Int newWeight;
  int32_t operator()(int16_t p, int16_t q) const {
    return static_cast<int32_t>((p * oldWeight + q * newWeight) >> 8);
  }
};

bool FitsMixerOf32Bits(int32_t weight) { return weight > -32768 && weight < 32768; }

template <class Int>
void MorphPathWith(const PathPoints& a, const PathPoints& b, int32_t count, const Mixer<Int>& mix,
                   int32_t dots) {
  if (dots) {
    for (int32_t k = 0; k < count; ++k)
      PlotPixel(mix(a.x[k], b.x[k]), mix(a.y[k], b.y[k]), mix(a.v[k], b.v[k]), kBlendReplace);
    return;
  }
  for (int32_t k = 1; k < count; ++k)
    DrawLine(mix(a.x[k - 1], b.x[k - 1]), mix(a.y[k - 1], b.y[k - 1]), mix(a.x[k], b.x[k]),
             mix(a.y[k], b.y[k]), mix(a.v[k], b.v[k]), kBlendReplace);
}

}  // namespace

void MorphWaveforms(int32_t oldPaths, int32_t newPaths, const int32_t* oldNoLines,
                    const int32_t* newNoLines, int32_t oldWeight, int32_t newWeight) {
  oldPaths = LimitPathCount(oldPaths);
  newPaths = LimitPathCount(newPaths);
  const int32_t n = oldPaths > newPaths ? oldPaths : newPaths;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = i % oldPaths;
    const int32_t b = i % newPaths;
    const int32_t dots = oldNoLines[a] || newNoLines[b] ? 1 : 0;
    MorphPath(a, b, oldWeight, newWeight, dots);
  }
}

// count is the smaller last index, so index 511 (the last point) is never drawn.
void MorphPath(int32_t oldPath, int32_t newPath, int32_t oldWeight, int32_t newWeight,
               int32_t dots) {
  if (oldPath < 0 || oldPath >= kWavePathTables || newPath < 0 || newPath >= kWavePathTables)
    return;
  const PathPoints& a = pointStore.stores[0][oldPath];
  const PathPoints& b = pointStore.stores[1][newPath];
  int32_t count = a.last < b.last ? a.last : b.last;
  if (count > kPathPointCount) count = kPathPointCount;
  if (FitsMixerOf32Bits(oldWeight) && FitsMixerOf32Bits(newWeight))
    MorphPathWith(a, b, count, Mixer<int32_t>{oldWeight, newWeight}, dots);
  else
    MorphPathWith(a, b, count, Mixer<int64_t>{oldWeight, newWeight}, dots);
}
