#include "text/mask_stamp.h"

#include <cstring>

// Text covers a small part of a mask, so eight clear bytes at a time are passed over in one test.
void StampRowPortable(const uint8_t* mask, uint8_t* picture, int32_t from, int32_t to,
                      uint8_t value) {
  int32_t c = from;
  for (; c + 8 <= to; c += 8) {
    uint64_t eight;
    std::memcpy(&eight, mask + c, sizeof eight);
    if (eight == 0) continue;
    for (int32_t k = c; k < c + 8; ++k)
      if (mask[k] != 0) picture[k] = value;
  }
  for (; c < to; ++c)
    if (mask[c] != 0) picture[c] = value;
}

bool StampKernelAvailable(StampKernel kernel) {
  if (kernel == StampKernel::Sse2) return StampSse2Available();
  if (kernel == StampKernel::Avx2) return StampAvx2Available();
  if (kernel == StampKernel::Avx512) return StampAvx512Available();
  return true;
}

namespace {

// The kernel that runs for a choice: the one asked for where the processor has it, the widest
// one it has for Fastest, else the loop.
StampKernel ChosenKernel(StampKernel kernel) {
  const bool fastest = kernel == StampKernel::Fastest;
  if ((fastest || kernel == StampKernel::Avx512) && StampAvx512Available())
    return StampKernel::Avx512;
  if ((fastest || kernel == StampKernel::Avx2) && StampAvx2Available()) return StampKernel::Avx2;
  if ((fastest || kernel == StampKernel::Sse2) && StampSse2Available()) return StampKernel::Sse2;
  return StampKernel::Portable;
}

}  // namespace

void StampMaskRows(const uint8_t* mask, size_t maskPitch, uint8_t* picture, size_t picturePitch,
                   int32_t columns, int32_t rows, uint8_t value, StampKernel kernel) {
  if (columns <= 0 || rows <= 0) return;
  switch (ChosenKernel(kernel)) {
    case StampKernel::Avx512:
      return StampMaskRowsAvx512(mask, maskPitch, picture, picturePitch, columns, rows, value);
    case StampKernel::Avx2:
      return StampMaskRowsAvx2(mask, maskPitch, picture, picturePitch, columns, rows, value);
    case StampKernel::Sse2:
      return StampMaskRowsSse2(mask, maskPitch, picture, picturePitch, columns, rows, value);
    default:
      for (int32_t r = 0; r < rows; ++r)
        StampRowPortable(mask + static_cast<size_t>(r) * maskPitch,
                         picture + static_cast<size_t>(r) * picturePitch, 0, columns, value);
  }
}
