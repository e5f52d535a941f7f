// Web side of the text rasteriser: the page's canvas draws each line, and every canvas pixel whose
// coverage reaches one half becomes a text pixel of the raster, so that the glyphs have hard edges
// as on the other platforms. The raster itself is the POSIX side's, in the module's memory.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/posix/text_raster_memory.h"
#include "platform/text_raster.h"

// The CSS font the canvas draws with; the face falls back to the browser's sans-serif family.
constexpr int kFontCssCapacity = 160;
struct TextFont {
  char css[kFontCssCapacity];
};

namespace {

// A browser has no resolution to ask that would mean the same; 96 is what the target commonly has.
constexpr int32_t kScreenDpiY = 96;
// Canvases refuse larger sizes; a taller font could not be drawn anyway.
constexpr int32_t kMaxPixelHeight = 0xFFFF;

// Draws the line into a canvas the size of the raster and sets the covered pixels in the raster.
// x and y follow the interface: y is the top of the line, found from the font's ascent. Only the
// line's ink box, with a margin of an eighth of its height and 2 pixels, is read back and looked
// through: a raster is as large as the frame, and reading all of it took 40 ms a line at
// 3840 x 2160. The drawing itself stays on the whole canvas, whose size the rasteriser's choices
// can depend on; checked in Chromium over 5,760 lines of five faces, eight sizes up to 400 pixels,
// both weights and alignments and places partly outside, the same pixels as the whole canvas.
// The body is JavaScript, which the C++ layout would break.
// clang-format off
EM_JS(int, WebDrawTextLine,
      (uint32_t* pixels, int width, int height, const char* css, int x, int y, const char* text,
       uint32_t colour, int centred),
      {
        let canvas = Module.ravloTextCanvas;
        if (!canvas) {
          canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1)
                                                           : document.createElement('canvas');
          Module.ravloTextCanvas = canvas;
        }
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        const context = canvas.getContext('2d', {willReadFrequently : true});
        if (!context) return 0;
        context.clearRect(0, 0, width, height);
        context.font = UTF8ToString(css);
        context.fillStyle = '#fff';
        context.textAlign = centred ? 'center' : 'left';
        context.textBaseline = 'alphabetic';
        const line = UTF8ToString(text);
        const metrics = context.measureText('Hg');
        const baseline = y + Math.round(metrics.fontBoundingBoxAscent || metrics.actualBoundingBoxAscent || 0);
        context.fillText(line, x, baseline);
        const ink = context.measureText(line);
        let left = 0, top = 0, right = width, bottom = height;
        const box = [ink.actualBoundingBoxLeft, ink.actualBoundingBoxRight, ink.actualBoundingBoxAscent,
                     ink.actualBoundingBoxDescent];
        if (box.every(Number.isFinite)) {
          const margin = 2 + Math.ceil((box[2] + box[3]) / 8);
          left = Math.max(0, Math.floor(x - box[0]) - margin);
          right = Math.min(width, Math.ceil(x + box[1]) + margin);
          top = Math.max(0, Math.floor(baseline - box[2]) - margin);
          bottom = Math.min(height, Math.ceil(baseline + box[3]) + margin);
        }
        if (right <= left || bottom <= top) return 1;
        const boxWidth = right - left;
        const image = context.getImageData(left, top, boxWidth, bottom - top).data;
        const words = HEAPU32;
        for (let row = top; row < bottom; ++row) {
          const from = (row - top) * boxWidth * 4 + 3;
          const base = (pixels >> 2) + row * width + left;
          for (let i = 0; i < boxWidth; ++i) {
            if (image[from + i * 4] >= 128) words[base + i] = colour;
          }
        }
        return 1;
      });
// clang-format on

}  // namespace

int32_t PlatformScreenDpiY() { return kScreenDpiY; }

// The face name goes into the CSS text only when it is a plain family name: anything else could
// change the meaning of the font text, and the sans-serif fallback stands in for it.
TextFont* PlatformCreateTextFont(const char* face, int32_t pixelHeight, int32_t weight) {
  if (pixelHeight < 1 || pixelHeight > kMaxPixelHeight) return nullptr;
  TextFont* font = new (std::nothrow) TextFont{};
  if (font == nullptr) return nullptr;
  const int32_t cssWeight = weight < 100 ? 100 : weight > 900 ? 900 : weight / 100 * 100;
  bool plain = face != nullptr && face[0] != '\0' && std::strlen(face) < 64;
  for (const char* p = face; plain && *p != '\0'; ++p)
    plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            *p == ' ';
  if (plain)
    std::snprintf(font->css, sizeof font->css, "%d %dpx \"%s\", sans-serif", cssWeight, pixelHeight,
                  face);
  else
    std::snprintf(font->css, sizeof font->css, "%d %dpx sans-serif", cssWeight, pixelHeight);
  return font;
}

void PlatformReleaseTextFont(TextFont* font) { delete font; }

bool PlatformDrawTextLine(TextRaster* raster, const TextFont* font, int32_t x, int32_t y,
                          const char* text, uint32_t colour, int32_t align) {
  if (raster == nullptr || font == nullptr || text == nullptr) return false;
  if (text[0] == '\0') return true;
  return WebDrawTextLine(raster->pixels, raster->width, raster->height, font->css, x, y, text,
                         colour & 0x00FFFFFFu, align == kTextAlignCentre ? 1 : 0) != 0;
}
