// The drawing primitives: one pixel, a straight line and a particle's disc, written into the
// front intensity buffer. Waveforms and particles draw only through these.
#pragma once

#include <cstdint>

// How a drawn value v meets the pixel p already in the buffer. Any other number replaces.
enum BlendType : int32_t {
  kBlendReplace = 0,        // p becomes v (its low 8 bits)
  kBlendSaturatingAdd = 1,  // p + v, at most 255
  kBlendMaximum = 2,        // the larger of p and v
};

// A script's "UseBlendType" number: >= 1.5 selects maximum, >= 0.5 saturating add, anything else
// (NaN included) replace.
int32_t BlendTypeFromNumber(double number);

// Each primitive writes only inside the drawable area 1 <= x <= width - 2, 1 <= y <= height - 2
// of the picture (width and visibleHeight of the frame geometry), pixel by pixel, and draws
// nothing while the front buffer or the row table does not match the geometry.
void PlotPixel(int32_t x, int32_t y, int32_t value, int32_t blend);
// 16.16 stepping from (x0, y0) toward (x1, y1); the end point itself is never lit.
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value, int32_t blend);
// The particle style that draws a line instead of a disc.
constexpr int32_t kParticleLineStyle = 2;
// Style 2: the line from (x0, y0) to (x1, y1). Any other style: a disc around (x0, y0) whose
// vertical and horizontal extents rowSize and colSize are given in 1/256 of a pixel.
void DrawParticleShape(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rowSize,
                       int32_t colSize, int32_t value, int32_t style, int32_t blend);
