// The text rasteriser of the platform layer: an off-screen 32-bit raster, fonts chosen by face
// name, one line of text drawn into the raster, and the raster's pixels read back. The text
// overlays draw each text once into a raster, copy it into a byte mask and from then on work only
// with the mask, so none of this runs on an ordinary frame.
//
// Both sides (platform/posix with FreeType and fontconfig, platform/win32 with GDI) give the same
// results in these terms: text is drawn without anti-aliasing, so every pixel is either fully text
// or left exactly as it was (the background is transparent); a font's pixel height is the height of
// its characters (the em), not of the whole line cell; and a line that runs past the raster is cut
// at the raster's edge. Every operation tolerates failure: a raster or font that could not be made
// is null, and drawing with a null raster or font draws nothing and reports it.
#pragma once

#include <cstdint>

struct TextRaster;  // opaque, owned by the platform side
struct TextFont;    // opaque, owned by the platform side

// Alignments of a line. The values are those of the target's text-alignment flags, so the Win32
// side can hand them on as they are: left-and-top (0) and centre-and-top (6).
constexpr int32_t kTextAlignLeft = 0;    // x is the left edge of the line, y its top
constexpr int32_t kTextAlignCentre = 6;  // x is the horizontal centre of the line, y its top

// A raster of width x height pixels of 32 bits, all black. Null when either size is below 1 or
// the memory cannot be had.
TextRaster* PlatformCreateTextRaster(int32_t width, int32_t height);
void PlatformReleaseTextRaster(TextRaster* raster);  // null is allowed

// The vertical resolution of the screen in dots per inch, used to turn points into pixels.
int32_t PlatformScreenDpiY();

// An upright, not underlined font of the named face (a family name such as "verdana"), falling
// back to the machine's sans-serif family with the default pitch when the face is missing.
// pixelHeight is the height of the characters in pixels; weight is a font weight from 100 to 900
// (400 regular, 700 bold). Null when pixelHeight is below 1 or no font could be had at all.
TextFont* PlatformCreateTextFont(const char* face, int32_t pixelHeight, int32_t weight);
void PlatformReleaseTextFont(TextFont* font);  // null is allowed

// Draws one line of 8-bit text in the colour 0x00RRGGBB with its reference point at (x, y) and the
// given alignment; only the pixels of the glyphs change, and nothing wraps. Returns false when
// nothing could be drawn because the raster or the font is missing; an empty text is drawn
// successfully as nothing.
bool PlatformDrawTextLine(TextRaster* raster, const TextFont* font, int32_t x, int32_t y,
                          const char* text, uint32_t colour, int32_t align);

// The pixel at (column, row), rows counted from the top, as 0x00RRGGBB; 0 outside the raster or
// without one.
uint32_t PlatformReadTextPixel(const TextRaster* raster, int32_t column, int32_t row);
