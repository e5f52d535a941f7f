// The stamps' inner loops: wherever a byte mask is set, the picture byte under it becomes one
// value (the intensity stamp), or the host pixel under it one colour (the frame stamp). The
// portable loop is the reference; SSE2 (always there on x86), AVX2 and AVX-512 kernels, chosen at
// run time, look at 16, 32 or 64 mask bytes at a time and pass over clear ones in one test. Every
// kernel leaves the same bytes, and tests hold them to the loop bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

// Which implementation stamps: the fastest one the processor has, or one in particular (the
// tests' and the benchmarks' choice; a kernel the processor lacks falls back to the loop).
enum class StampKernel { Fastest, Portable, Sse2, Avx2, Avx512 };
// True when the processor has the kernel (Fastest and Portable always).
bool StampKernelAvailable(StampKernel kernel);

// For rows r below rows and columns c below columns: where mask[r x maskPitch + c] is not 0,
// picture[r x picturePitch + c] becomes value. Nothing outside those rows and columns is read or
// written.
void StampMaskRows(const uint8_t* mask, size_t maskPitch, uint8_t* picture, size_t picturePitch,
                   int32_t columns, int32_t rows, uint8_t value,
                   StampKernel kernel = StampKernel::Fastest);
// The same into 32-bit pixels: pixels[r x pitch + c] becomes colour (pitch counted in pixels).
void StampMaskColourRows(const uint8_t* mask, size_t maskPitch, uint32_t* pixels, ptrdiff_t pitch,
                         int32_t columns, int32_t rows, uint32_t colour,
                         StampKernel kernel = StampKernel::Fastest);

// Columns from .. to - 1 of one row, one pixel at a time where eight mask bytes are not all
// clear: the portable loops, and the kernels' way of finishing a row.
void StampRowPortable(const uint8_t* mask, uint8_t* picture, int32_t from, int32_t to,
                      uint8_t value);
void StampRowPortable(const uint8_t* mask, uint32_t* pixels, int32_t from, int32_t to,
                      uint32_t colour);

// The kernels themselves (text/mask_stamp_*.cpp), for the two functions above: not available, and
// nothing done, where they are not built. The AVX-512 kernels need the byte instructions (BW).
bool StampSse2Available();
bool StampAvx2Available();
bool StampAvx512Available();
void StampMaskRowsSse2(const uint8_t* mask, size_t maskPitch, uint8_t* picture, size_t picturePitch,
                       int32_t columns, int32_t rows, uint8_t value);
void StampMaskRowsAvx2(const uint8_t* mask, size_t maskPitch, uint8_t* picture, size_t picturePitch,
                       int32_t columns, int32_t rows, uint8_t value);
void StampMaskRowsAvx512(const uint8_t* mask, size_t maskPitch, uint8_t* picture,
                         size_t picturePitch, int32_t columns, int32_t rows, uint8_t value);
void StampMaskColourRowsSse2(const uint8_t* mask, size_t maskPitch, uint32_t* pixels,
                             ptrdiff_t pitch, int32_t columns, int32_t rows, uint32_t colour);
void StampMaskColourRowsAvx2(const uint8_t* mask, size_t maskPitch, uint32_t* pixels,
                             ptrdiff_t pitch, int32_t columns, int32_t rows, uint32_t colour);
void StampMaskColourRowsAvx512(const uint8_t* mask, size_t maskPitch, uint32_t* pixels,
                               ptrdiff_t pitch, int32_t columns, int32_t rows, uint32_t colour);
