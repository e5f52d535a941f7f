#include "text/mask_stamp.h"

#include <cstring>

namespace {

// Text covers a small part of a mask, so eight clear bytes at a time are passed over in one test.
template <typename Pixel>
void StampRow(const uint8_t* mask, Pixel* out, int32_t from, int32_t to, Pixel value) {
  int32_t c = from;
  for (; c + 8 <= to; c += 8) {
    uint64_t eight;
    std::memcpy(&eight, mask + c, sizeof eight);
    if (eight == 0) continue;
    for (int32_t k = c; k < c + 8; ++k)
      if (mask[k] != 0) out[k] = value;
  }
  for (; c < to; ++c)
    if (mask[c] != 0) out[c] = value;
}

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

// A vector kernel of one of the two stamps.
template <typename Pixel, typename Pitch>
using KernelRows = void (*)(const uint8_t*, size_t, Pixel*, Pitch, int32_t, int32_t, Pixel);

// Runs the chosen kernel out of the SSE2, AVX2 and AVX-512 ones (StampKernel's order), or the
// portable loop row by row.
template <typename Pixel, typename Pitch>
void StampWith(const KernelRows<Pixel, Pitch> (&kernels)[3], StampKernel kernel,
               const uint8_t* mask, size_t maskPitch, Pixel* out, Pitch pitch, int32_t columns,
               int32_t rows, Pixel value) {
  if (columns <= 0 || rows <= 0) return;
  const StampKernel chosen = ChosenKernel(kernel);
  if (chosen != StampKernel::Portable) {
    const int index = static_cast<int>(chosen) - static_cast<int>(StampKernel::Sse2);
    kernels[index](mask, maskPitch, out, pitch, columns, rows, value);
    return;
  }
  for (int32_t r = 0; r < rows; ++r)
    StampRow(mask + static_cast<size_t>(r) * maskPitch, out + static_cast<Pitch>(r) * pitch, 0,
             columns, value);
}

}  // namespace

void StampRowPortable(const uint8_t* mask, uint8_t* picture, int32_t from, int32_t to,
                      uint8_t value) {
  StampRow(mask, picture, from, to, value);
}

void StampRowPortable(const uint8_t* mask, uint32_t* pixels, int32_t from, int32_t to,
                      uint32_t colour) {
  StampRow(mask, pixels, from, to, colour);
}

bool StampKernelAvailable(StampKernel kernel) {
  if (kernel == StampKernel::Sse2) return StampSse2Available();
  if (kernel == StampKernel::Avx2) return StampAvx2Available();
  if (kernel == StampKernel::Avx512) return StampAvx512Available();
  return true;
}

void StampMaskRows(const uint8_t* mask, size_t maskPitch, uint8_t* picture, size_t picturePitch,
                   int32_t columns, int32_t rows, uint8_t value, StampKernel kernel) {
  static constexpr KernelRows<uint8_t, size_t> kKernels[] = {StampMaskRowsSse2, StampMaskRowsAvx2,
                                                             StampMaskRowsAvx512};
  StampWith(kKernels, kernel, mask, maskPitch, picture, picturePitch, columns, rows, value);
}

void StampMaskColourRows(const uint8_t* mask, size_t maskPitch, uint32_t* pixels, ptrdiff_t pitch,
                         int32_t columns, int32_t rows, uint32_t colour, StampKernel kernel) {
  static constexpr KernelRows<uint32_t, ptrdiff_t> kKernels[] = {
      StampMaskColourRowsSse2, StampMaskColourRowsAvx2, StampMaskColourRowsAvx512};
  StampWith(kKernels, kernel, mask, maskPitch, pixels, pitch, columns, rows, colour);
}
