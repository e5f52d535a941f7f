// The three text surfaces: preparing a slot's raster, drawing lines into it, capturing it into the
// mask, and stamping the mask into the host frame or into the picture.
#include "text/text_surface.h"

#include <cstdlib>

#include "text/text_state.h"

namespace {

// The colour text is drawn in; its red component is what the mask keeps.
constexpr uint32_t kTextColour = 0xFFFFFF;

TextSurface* SurfaceOf(int slot) {
  if (slot < 0 || slot >= kTextSurfaceCount) return nullptr;
  return &textState.surfaces[slot];
}

// A new mask of width x height bytes, all clear; null when either size is 0 or no memory is left,
// which leaves the slot without text rather than without a mask of the right size. A size whose
// byte count does not fit the address space (on the 32-bit target) gets no mask either.
uint8_t* NewMask(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (bytes > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
}

}  // namespace

// A new size or the dirty flag gives the slot a fresh raster and asks the caller to draw;
// otherwise the mask of the last capture is reused.
int PrepareTextSurface(int32_t width, int32_t height, int slot) {
  TextSurface* surface = SurfaceOf(slot);
  if (surface == nullptr) return 0;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width != surface->width || height != surface->height) {
    std::free(surface->mask);
    surface->mask = NewMask(width, height);
    surface->inkTop = surface->inkBottom = surface->inkLeft = surface->inkRight = 0;
    surface->dirty = 1;
  }
  if (!surface->dirty) return 0;
  PlatformReleaseTextRaster(surface->raster);
  surface->width = width;
  surface->height = height;
  surface->raster = PlatformCreateTextRaster(width, height);
  surface->dirty = 0;
  return 1;
}

void InvalidateTextSurface(int slot) {
  TextSurface* surface = SurfaceOf(slot);
  if (surface != nullptr) surface->dirty = 1;
}

// The target rounds like a multiplication followed by a division to the nearest integer, halves
// away from zero; 64 bits keep huge sizes from overflowing.
int32_t FontPixelHeight(int32_t points, int32_t dotsPerInch) {
  const int64_t product = static_cast<int64_t>(points) * dotsPerInch;
  const int64_t rounded = product >= 0 ? (product + 36) / 72 : (product - 36) / 72;
  if (rounded > INT32_MAX) return INT32_MAX;
  if (rounded < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

// The new font replaces the old one. A size that comes to no pixels at all (0 points on a tiny
// picture) leaves the slot without a font, so its lines are not drawn.
void SetSurfaceFont(int slot, const char* face, int32_t points, int32_t weight) {
  TextSurface* surface = SurfaceOf(slot);
  if (surface == nullptr) return;
  PlatformReleaseTextFont(surface->font);
  const int32_t pixelHeight = FontPixelHeight(points, PlatformScreenDpiY());
  surface->font = PlatformCreateTextFont(face, pixelHeight, weight);
}

// Draws a copy of the text, cut to the line capacity, with every underscore turned into a blank.
int DrawSurfaceText(int slot, int32_t x, int32_t y, const char* text, int32_t align) {
  TextSurface* surface = SurfaceOf(slot);
  if (surface == nullptr) return 0;
  char line[kSurfaceTextCapacity];
  int length = 0;
  for (; text != nullptr && text[length] != 0 && length < kSurfaceTextCapacity - 1; ++length)
    line[length] = text[length] == '_' ? ' ' : text[length];
  line[length] = 0;
  return PlatformDrawTextLine(surface->raster, surface->font, x, y, line, kTextColour, align) ? 1
                                                                                              : 0;
}

// Each mask byte is the red component of its raster pixel: 255 under white text, 0 elsewhere.
void CaptureTextMask(int slot) {
  TextSurface* surface = SurfaceOf(slot);
  if (surface == nullptr || surface->mask == nullptr) return;
  uint8_t* next = surface->mask;
  for (int32_t row = 0; row < surface->height; ++row)
    for (int32_t column = 0; column < surface->width; ++column)
      *next++ = static_cast<uint8_t>(PlatformReadTextPixel(surface->raster, column, row) >> 16);
  FindMaskInk(slot);
}

// One pass over the whole mask, made only when its text changes; every stamp after it leaves out
// the rows above and below the text and the columns either side of it.
void FindMaskInk(int slot) {
  TextSurface* surface = SurfaceOf(slot);
  if (surface == nullptr) return;
  int32_t top = surface->height, bottom = 0, left = surface->width, right = 0;
  for (int32_t r = 0; surface->mask != nullptr && r < surface->height; ++r) {
    const uint8_t* row = surface->mask + static_cast<size_t>(r) * surface->width;
    int32_t first = 0, end = surface->width;
    while (first < end && row[first] == 0) ++first;
    if (first == end) continue;
    while (row[end - 1] == 0) --end;
    top = r < top ? r : top;
    bottom = r + 1;
    left = first < left ? first : left;
    right = end > right ? end : right;
  }
  if (bottom == 0) top = left = 0;
  surface->inkTop = top, surface->inkBottom = bottom;
  surface->inkLeft = left, surface->inkRight = right;
}

// Only mask rows that land inside the frame and hold text are visited: rows above the frame (a
// negative offset), rows at or beyond frameHeight - rowOffset and rows without ink are left out,
// and so are the columns either side of the ink.
void StampMaskToFrame(int slot, uint32_t* frame, int32_t frameWidth, int32_t frameHeight,
                      int32_t pitch, int32_t rowOffset, uint32_t colour, StampKernel kernel) {
  const TextSurface* surface = SurfaceOf(slot);
  if (surface == nullptr || surface->mask == nullptr || frame == nullptr) return;
  int64_t firstRow = rowOffset < 0 ? -static_cast<int64_t>(rowOffset) : 0;
  if (firstRow < surface->inkTop) firstRow = surface->inkTop;
  int64_t endRow = static_cast<int64_t>(frameHeight) - rowOffset;
  if (endRow > surface->inkBottom) endRow = surface->inkBottom;
  const int32_t left = surface->inkLeft;
  const int32_t right = surface->inkRight < frameWidth ? surface->inkRight : frameWidth;
  if (firstRow >= endRow || left >= right) return;
  StampMaskColourRows(surface->mask + firstRow * surface->width + left,
                      static_cast<size_t>(surface->width),
                      frame + (rowOffset + firstRow) * pitch + left, pitch, right - left,
                      static_cast<int32_t>(endRow - firstRow), colour, kernel);
}

// Mask rows at or beyond the picture's last row have no place in the buffer and are left out;
// of the others only the rows and columns that hold ink are visited.
void StampMaskToIntensity(int slot, uint8_t* buffer, int32_t bufferWidth, int32_t bufferRows,
                          uint8_t value, StampKernel kernel) {
  const TextSurface* surface = SurfaceOf(slot);
  if (surface == nullptr || surface->mask == nullptr || buffer == nullptr) return;
  const int32_t top = surface->inkTop, left = surface->inkLeft;
  const int32_t rows = (surface->inkBottom < bufferRows ? surface->inkBottom : bufferRows) - top;
  const int32_t columns =
      (surface->inkRight < bufferWidth ? surface->inkRight : bufferWidth) - left;
  if (rows <= 0 || columns <= 0) return;
  StampMaskRows(surface->mask + static_cast<size_t>(top) * surface->width + left,
                static_cast<size_t>(surface->width),
                buffer + static_cast<size_t>(top) * bufferWidth + left,
                static_cast<size_t>(bufferWidth), columns, rows, value, kernel);
}

void ReleaseTextSurfaces() {
  for (TextSurface& surface : textState.surfaces) {
    std::free(surface.mask);
    PlatformReleaseTextRaster(surface.raster);
    PlatformReleaseTextFont(surface.font);
    surface = TextSurface{};
  }
}
