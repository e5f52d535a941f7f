// Win32 side of the text rasteriser, on GDI: a memory device context holding a 32-bit top-down
// DIB section, fonts made with CreateFont, TextOut, and the pixels read straight from the DIB.
#include <windows.h>

#include <climits>
#include <cstring>
#include <new>

#include "platform/text_raster.h"

struct TextRaster {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previousBitmap;  // selected back before the bitmap is deleted
  uint32_t* pixels;        // width x height, top row first, 0x00RRGGBB in each 32-bit word
  int32_t width;
  int32_t height;
};

struct TextFont {
  HFONT font;
};

namespace {

// A top-down DIB: a negative height puts row 0 at the top, as the mask reads it.
HBITMAP CreateTopDownDib(HDC dc, int32_t width, int32_t height, uint32_t** pixels) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  *pixels = static_cast<uint32_t*>(bits);
  return bits != nullptr ? bitmap : nullptr;
}

// GDI colours are 0x00BBGGRR; the module's are 0x00RRGGBB.
COLORREF ToColorRef(uint32_t colour) {
  return RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

}  // namespace

TextRaster* PlatformCreateTextRaster(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > INT_MAX / 4 / height) return nullptr;
  TextRaster* raster = new (std::nothrow) TextRaster{};
  if (raster == nullptr) return nullptr;
  raster->dc = CreateCompatibleDC(nullptr);
  if (raster->dc != nullptr)
    raster->bitmap = CreateTopDownDib(raster->dc, width, height, &raster->pixels);
  if (raster->bitmap == nullptr) {
    PlatformReleaseTextRaster(raster);
    return nullptr;
  }
  raster->previousBitmap = SelectObject(raster->dc, raster->bitmap);
  raster->width = width;
  raster->height = height;
  std::memset(raster->pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  SetBkMode(raster->dc, TRANSPARENT);
  return raster;
}

void PlatformReleaseTextRaster(TextRaster* raster) {
  if (raster == nullptr) return;
  if (raster->previousBitmap != nullptr) SelectObject(raster->dc, raster->previousBitmap);
  if (raster->bitmap != nullptr) DeleteObject(raster->bitmap);
  if (raster->dc != nullptr) DeleteDC(raster->dc);
  delete raster;
}

// The screen's vertical dots per inch; 96, the common value, when the screen cannot be asked.
int32_t PlatformScreenDpiY() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// A negative height asks GDI for that character height (the em) rather than the cell height.
// Without anti-aliasing every pixel is either fully text or left as it was; the swiss family with
// the default pitch is what GDI falls back to when the face is missing.
TextFont* PlatformCreateTextFont(const char* face, int32_t pixelHeight, int32_t weight) {
  if (pixelHeight < 1) return nullptr;
  HFONT font = CreateFontA(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, face != nullptr ? face : "");
  if (font == nullptr) return nullptr;
  TextFont* result = new (std::nothrow) TextFont{font};
  if (result == nullptr) DeleteObject(font);
  return result;
}

void PlatformReleaseTextFont(TextFont* font) {
  if (font == nullptr) return;
  DeleteObject(font->font);
  delete font;
}

// The font is selected only for the one TextOut and then deselected, so that a font can be
// released at any time without being held by a device context. The two alignments are GDI's own
// flag values; any other value draws left-aligned. The DIB clips the line at its edges.
bool PlatformDrawTextLine(TextRaster* raster, const TextFont* font, int32_t x, int32_t y,
                          const char* text, uint32_t colour, int32_t align) {
  if (raster == nullptr || font == nullptr || text == nullptr) return false;
  const size_t length = std::strlen(text);
  if (length == 0) return true;
  const int count = length > INT_MAX ? INT_MAX : static_cast<int>(length);
  HGDIOBJ previousFont = SelectObject(raster->dc, font->font);
  SetTextColor(raster->dc, ToColorRef(colour));
  SetTextAlign(raster->dc, align == kTextAlignCentre ? TA_CENTER | TA_TOP : TA_LEFT | TA_TOP);
  const BOOL drawn = TextOutA(raster->dc, x, y, text, count);
  SelectObject(raster->dc, previousFont);
  GdiFlush();
  return drawn != 0;
}

uint32_t PlatformReadTextPixel(const TextRaster* raster, int32_t column, int32_t row) {
  if (raster == nullptr || column < 0 || row < 0 || column >= raster->width ||
      row >= raster->height)
    return 0;
  return raster->pixels[static_cast<size_t>(row) * raster->width + column] & 0x00FFFFFFu;
}
