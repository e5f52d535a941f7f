// The POSIX text rasteriser: FreeType draws the glyphs, without anti-aliasing, and fontconfig finds
// the face by name, falling back to the machine's sans-serif family ("verdana" in bold becomes
// DejaVu Sans Bold on a Debian machine that has no Verdana).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/posix/text_raster_memory.h"
#include "platform/posix/text_raster_posix.h"
#include "platform/text_raster.h"

struct TextFont {
  FT_Face face;
  bool embolden;         // the matched face is lighter than the weight asked for
  int32_t ascentPixels;  // from the top of the line to the baseline
};

namespace {

// POSIX has no screen to ask; 96 is the resolution the target's screens commonly report.
constexpr int32_t kScreenDpiY = 96;
// The largest em FreeType accepts for a face, in pixels.
constexpr int32_t kMaxPixelHeight = 0xFFFF;
// Weights at or above this count as bold: a lighter face is then emboldened.
constexpr int32_t kBoldWeight = 600;

struct FontLibraryState {
  FT_Library library = nullptr;
  bool fontconfigStarted = false;
  bool failStart = false;  // tests only
  int32_t screenDpiY = kScreenDpiY;
};
FontLibraryState fontLibrary;

// Starts FreeType and fontconfig the first time a font is asked for; null when either fails.
FT_Library StartFontLibrary() {
  if (fontLibrary.failStart) return nullptr;
  if (!fontLibrary.fontconfigStarted) fontLibrary.fontconfigStarted = FcInit() == FcTrue;
  if (!fontLibrary.fontconfigStarted) return nullptr;
  if (fontLibrary.library == nullptr && FT_Init_FreeType(&fontLibrary.library) != 0)
    fontLibrary.library = nullptr;
  return fontLibrary.library;
}

// The characters of the Windows-1252 code page at 0x80..0x9F (0 where it has none): texts that
// are not UTF-8 come from hosts that speak the target's 8-bit code page.
constexpr uint16_t kCodePage1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The length of the valid UTF-8 sequence at p and its code point, or 0 when p does not start one.
int DecodeUtf8(const unsigned char* p, uint32_t* codePoint) {
  struct Lead {
    unsigned char first, last;  // the range of lead bytes
    int length;
    uint32_t payloadMask, smallest;  // smaller values are overlong encodings
  };
  constexpr Lead kLeads[3] = {
      {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
  for (const Lead& lead : kLeads) {
    if (p[0] < lead.first || p[0] > lead.last) continue;
    uint32_t value = p[0] & lead.payloadMask;
    for (int i = 1; i < lead.length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return 0;  // also stops at the terminating NUL
      value = (value << 6) | (p[i] & 0x3Fu);
    }
    if (value < lead.smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return lead.length;
  }
  return 0;
}

// The next character of an 8-bit text: UTF-8 where the bytes form it, else the code-page byte.
uint32_t NextCharacter(const unsigned char** text) {
  const unsigned char* p = *text;
  uint32_t codePoint = 0;
  const int length = p[0] < 0x80 ? 0 : DecodeUtf8(p, &codePoint);
  if (length > 0) {
    *text = p + length;
    return codePoint;
  }
  *text = p + 1;
  if (p[0] >= 0x80 && p[0] <= 0x9F) return kCodePage1252High[p[0] - 0x80];
  return p[0];
}

// Loads the glyph of a character, emboldened when the font asks for it and, when render is set,
// rendered as a one-bit bitmap. Returns false when the face cannot produce it.
bool LoadGlyph(const TextFont* font, uint32_t character, bool render) {
  FT_Face face = font->face;
  if (FT_Load_Char(face, character, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  if (font->embolden && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_GlyphSlot_Embolden(face->glyph);
  if (!render || face->glyph->format == FT_GLYPH_FORMAT_BITMAP) return true;
  return FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
}

// The advance of the whole line in 26.6 fixed point: the extent that centring halves.
int64_t MeasureLine(const TextFont* font, const char* text) {
  int64_t advance = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const uint32_t character = NextCharacter(&p);
    if (LoadGlyph(font, character, false)) advance += font->face->glyph->advance.x;
  }
  return advance;
}

bool BitmapPixelSet(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
  const unsigned char* line = bitmap.buffer + static_cast<int64_t>(row) * bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
    return (line[column >> 3] & (0x80 >> (column & 7))) != 0;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return line[column] >= 128;
  return false;
}

// Copies the rendered glyph into the raster with its origin at (originX, baseline), clipped.
void BlitGlyph(TextRaster* raster, FT_GlyphSlot slot, int64_t originX, int64_t baseline,
               uint32_t colour) {
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.buffer == nullptr || bitmap.pitch < 0) return;
  const int64_t left = originX + slot->bitmap_left;
  const int64_t top = baseline - slot->bitmap_top;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const int64_t y = top + row;
    if (y < 0 || y >= raster->height) continue;
    uint32_t* pixels = raster->pixels + y * raster->width;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      const int64_t x = left + column;
      if (x >= 0 && x < raster->width && BitmapPixelSet(bitmap, row, column)) pixels[x] = colour;
    }
  }
}

// The distance from the top of the line to the baseline. The target measures it with the face's
// Windows ascent, so that is used where the face has one.
int32_t LineAscent(FT_Face face, int32_t pixelHeight) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->usWinAscent > 0 && face->units_per_EM > 0) {
    const int64_t scaled = static_cast<int64_t>(os2->usWinAscent) * pixelHeight;
    return static_cast<int32_t>((scaled + face->units_per_EM / 2) / face->units_per_EM);
  }
  return static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
}

// The request to fontconfig: the face, the sans-serif family behind it, the weight, upright, and
// a scalable face at the pixel size.
FcPattern* FacePattern(const char* face, int32_t pixelHeight, int32_t openTypeWeight) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  if (face != nullptr && face[0] != 0)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(openTypeWeight));
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelHeight);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// The machine's best face for the request; null when it has none. Sets *embolden when the face
// found is lighter than a bold weight asks for, as the target synthesises bold then too.
FcPattern* MatchFace(const char* face, int32_t pixelHeight, int32_t weight, bool* embolden) {
  const int32_t openTypeWeight = weight < 1 ? 1 : weight > 1000 ? 1000 : weight;
  FcPattern* pattern = FacePattern(face, pixelHeight, openTypeWeight);
  if (pattern == nullptr) return nullptr;
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  int matchedWeight = FC_WEIGHT_REGULAR;
  FcBool synthetic = FcFalse;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
  FcPatternGetBool(match, FC_EMBOLDEN, 0, &synthetic);
  *embolden =
      synthetic == FcTrue || (openTypeWeight >= kBoldWeight && matchedWeight < FC_WEIGHT_DEMIBOLD);
  return match;
}

// Opens the matched file at the pixel height; null when FreeType cannot.
FT_Face OpenFace(FT_Library library, FcPattern* match, int32_t pixelHeight) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
    return nullptr;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FT_Face face = nullptr;
  if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) return nullptr;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

}  // namespace

void PlatformPosixFailFontLibraryStart(bool fail) { fontLibrary.failStart = fail; }

void PlatformPosixSetScreenDpiY(int32_t dotsPerInch) {
  fontLibrary.screenDpiY = dotsPerInch > 0 ? dotsPerInch : kScreenDpiY;
}

int32_t PlatformScreenDpiY() { return fontLibrary.screenDpiY; }

TextFont* PlatformCreateTextFont(const char* face, int32_t pixelHeight, int32_t weight) {
  if (pixelHeight < 1 || pixelHeight > kMaxPixelHeight) return nullptr;
  FT_Library library = StartFontLibrary();
  if (library == nullptr) return nullptr;
  bool embolden = false;
  FcPattern* match = MatchFace(face, pixelHeight, weight, &embolden);
  if (match == nullptr) return nullptr;
  FT_Face ftFace = OpenFace(library, match, pixelHeight);
  FcPatternDestroy(match);
  if (ftFace == nullptr) return nullptr;
  TextFont* font = new (std::nothrow) TextFont{ftFace, embolden, LineAscent(ftFace, pixelHeight)};
  if (font == nullptr) FT_Done_Face(ftFace);
  return font;
}

void PlatformReleaseTextFont(TextFont* font) {
  if (font == nullptr) return;
  FT_Done_Face(font->face);
  delete font;
}

bool PlatformDrawTextLine(TextRaster* raster, const TextFont* font, int32_t x, int32_t y,
                          const char* text, uint32_t colour, int32_t align) {
  if (raster == nullptr || font == nullptr || text == nullptr) return false;
  int64_t pen = static_cast<int64_t>(x) * 64;  // 26.6 fixed point, like FreeType's advances
  if (align == kTextAlignCentre) pen -= ((MeasureLine(font, text) + 32) >> 6) / 2 * 64;
  const int64_t baseline = static_cast<int64_t>(y) + font->ascentPixels;
  // Past this origin no glyph can reach back into the raster, so the rest of the line is cut.
  const int64_t lastOrigin = static_cast<int64_t>(raster->width) + font->face->size->metrics.x_ppem;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const int64_t originX = (pen + 32) >> 6;
    if (originX > lastOrigin) break;
    const uint32_t character = NextCharacter(&p);
    if (!LoadGlyph(font, character, true)) continue;
    BlitGlyph(raster, font->face->glyph, originX, baseline, colour);
    pen += font->face->glyph->advance.x;
  }
  return true;
}
