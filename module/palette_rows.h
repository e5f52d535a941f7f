// The picture rows of the frame output: intensity bytes through the 256-entry palette into 32-bit
// host pixels. The portable loop is the reference; where the processor has the AVX-512 byte
// permutes, a kernel looks 64 bytes up at a time, and where it has only AVX2, another one maps
// eight at a time; in the browser, one with WebAssembly's vectors maps sixteen. All give the same
// pixels for every palette, and tests hold the kernels to the loop bit for bit.
#pragma once

#include <cstdint>

// Which implementation maps the rows: the fastest one the processor has, one kernel in particular
// (the portable loop where the processor lacks it), or the portable loop.
enum class PaletteKernel { Fastest, Portable, Avx512, Avx2, Wasm };
// True when the processor has the kernel (Fastest and Portable always).
bool PaletteKernelAvailable(PaletteKernel kernel);
// The implementation MapPaletteRows runs for this choice: Avx512, Avx2, Wasm or Portable.
PaletteKernel ChosenPaletteKernel(PaletteKernel kernel);

// Rows 0 .. rows - 1 of a picture width bytes wide (row y at picture + y x width) into the host
// rows out, out + pitch, ... through colours, one 32-bit entry per byte value.
void MapPaletteRows(const uint32_t* colours, const uint8_t* picture, uint32_t* out, int32_t width,
                    int32_t pitch, int32_t rows, PaletteKernel kernel = PaletteKernel::Fastest);

// The kernels themselves (module/palette_rows_avx512.cpp, module/palette_rows_avx2.cpp,
// module/palette_rows_wasm.cpp), for MapPaletteRows: false, and nothing done, where they are not
// built.
bool PaletteAvx512Available();
void MapPaletteRowsAvx512(const uint32_t* colours, const uint8_t* picture, uint32_t* out,
                          int32_t width, int32_t pitch, int32_t rows);
bool PaletteAvx2Available();
void MapPaletteRowsAvx2(const uint32_t* colours, const uint8_t* picture, uint32_t* out,
                        int32_t width, int32_t pitch, int32_t rows);
bool PaletteWasmAvailable();
void MapPaletteRowsWasm(const uint32_t* colours, const uint8_t* picture, uint32_t* out,
                        int32_t width, int32_t pitch, int32_t rows);
