// Scaling a frame to the size a window shows it at, on the CPU: linear filtering sampled at pixel
// centres with the edges held, the way a graphics card filters a texture it stretches, so that a
// window drawn without one looks as it does with one. Pixels are 0x00RRGGBB words (a top byte is
// mixed like the others).
#pragma once

#include <cstdint>
#include <vector>

// Where a picture of one shape goes in a window of another: as large as it fits with its shape
// kept, centred, with bars on the two sides that do not fill.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
};
PictureRect FitPictureIn(int width, int height, int windowWidth, int windowHeight);

// The tables of one scale (from one size to another) and the two source rows scaled across
// that the output rows between them blend. Made again only when a size changes, so that
// scaling a frame allocates nothing.
struct PictureScaler {
  int fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
  // For each output column (row): the source column (row) before its centre, the one after it,
  // and the weight of the one after, in 256ths.
  std::vector<int32_t> columnBefore, columnAfter, rowBefore, rowAfter;
  std::vector<uint16_t> columnWeight, rowWeight;
  std::vector<uint16_t> columnLanes;  // each column's weight once for each of its four bytes
  std::vector<uint32_t> acrossBefore, acrossAfter;  // two source rows at the output's width
  int acrossBeforeRow = -1, acrossAfterRow = -1;
};

// Makes the scaler's tables for the sizes (each at least 1) when they differ from its own.
void FitPictureScaler(PictureScaler* scaler, int fromWidth, int fromHeight, int toWidth,
                      int toHeight);
// Scales the picture (fromWidth x fromHeight, fromPitch pixels a row) into toWidth x toHeight
// pixels at `to` (toPitch pixels a row). A picture of the same size is copied as it is.
void ScalePicture(PictureScaler* scaler, const uint32_t* from, int fromPitch, uint32_t* to,
                  int toPitch);
