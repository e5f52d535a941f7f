// Labels with FreeType. The texts are script file names, device names and headings, read as
// UTF-8. DejaVu Sans draws them; a character it has no glyph for (Chinese, Japanese or Korean in a
// device's localised name, say) is drawn in the font fontconfig picks for that character.
#include "host/common/text_label.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

// The fonts a labeller loads besides its own: a few cover every script a desktop shows; past
// this, characters of yet more fonts are left out rather than loading fonts without end.
constexpr int kMostFallbackFaces = 6;
// Characters no font was found for, remembered so that a label drawn every frame does not ask
// fontconfig again each time; the oldest is forgotten first.
constexpr int kRememberedMissing = 32;

struct TextLabeller {
  FT_Library library;
  FT_Face face;
  int pixelHeight;
  FT_Face fallback[kMostFallbackFaces];
  int fallbackCount;
  uint32_t missing[kRememberedMissing];
  int missingCount;
};

namespace {

// The file of the font fontconfig chooses for the family or, with a character, for a family that
// draws that character.
std::string FindFontFile(const char* family, uint32_t character = 0) {
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (pattern == nullptr) return file;
  if (character != 0) {
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, set);
    FcCharSetDestroy(set);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* path = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<const char*>(path);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

bool Remembered(const TextLabeller* labeller, uint32_t character) {
  const int count = std::min(labeller->missingCount, kRememberedMissing);
  return std::find(labeller->missing, labeller->missing + count, character) !=
         labeller->missing + count;
}

// Loads the font fontconfig has for the character as a further face, when it is another file than
// those loaded and draws the character; null otherwise.
FT_Face LoadFallbackFace(TextLabeller* labeller, uint32_t character) {
  if (labeller->fallbackCount == kMostFallbackFaces) return nullptr;
  const std::string file = FindFontFile("sans-serif", character);
  FT_Face face = nullptr;
  if (file.empty() || FT_New_Face(labeller->library, file.c_str(), 0, &face) != 0) return nullptr;
  if (FT_Get_Char_Index(face, character) == 0 ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(labeller->pixelHeight)) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  labeller->fallback[labeller->fallbackCount++] = face;
  return face;
}

// The face that draws the character: the labeller's own, a further one already loaded or found
// now, or the own face (its "missing glyph" box) when no font has the character.
FT_Face FaceFor(TextLabeller* labeller, uint32_t character) {
  if (character < 0x80 || FT_Get_Char_Index(labeller->face, character) != 0) return labeller->face;
  for (int i = 0; i < labeller->fallbackCount; ++i)
    if (FT_Get_Char_Index(labeller->fallback[i], character) != 0) return labeller->fallback[i];
  if (Remembered(labeller, character)) return labeller->face;
  if (FT_Face face = LoadFallbackFace(labeller, character)) return face;
  labeller->missing[labeller->missingCount++ % kRememberedMissing] = character;
  return labeller->face;
}

// Loads the character's glyph into its face's slot; null when it cannot be loaded.
FT_GlyphSlot LoadGlyph(TextLabeller* labeller, uint32_t character, FT_Int32 flags) {
  FT_Face face = FaceFor(labeller, character);
  return FT_Load_Char(face, character, flags) == 0 ? face->glyph : nullptr;
}

}  // namespace

uint32_t NextCharacter(const std::string& text, size_t* at) {
  const unsigned char lead = static_cast<unsigned char>(text[*at]);
  const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  uint32_t c = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
  bool valid = length > 1 && lead < 0xF5 && *at + length <= text.size();
  for (int i = 1; valid && i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[*at + i]);
    valid = (next & 0xC0) == 0x80;
    c = (c << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past Unicode's end are no characters either.
  valid = valid && !(length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) &&
          !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
  *at += valid ? length : 1;
  return valid ? c : lead;
}

int TextAdvance(TextLabeller* labeller, const std::string& text) {
  int advance = 0;
  for (size_t at = 0; at < text.size();) {
    if (FT_GlyphSlot glyph = LoadGlyph(labeller, NextCharacter(text, &at), FT_LOAD_DEFAULT))
      advance += static_cast<int>(glyph->advance.x >> 6);
  }
  return advance;
}

namespace {

// Mixes each 8-bit channel by coverage: 100 under 200 at coverage 51 gives (100 * 204 + 200 * 51)
// / 255 = 120. The top byte comes out as 0.
uint32_t Blend(uint32_t under, uint32_t over, int coverage) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int a = static_cast<int>((under >> shift) & 0xFF), b = static_cast<int>((over >> shift) & 0xFF);
    out |= static_cast<uint32_t>((a * (255 - coverage) + b * coverage) / 255) << shift;
  }
  return out;
}

// Draws the rendered glyph bitmap with its origin at (penX, baselineY), clipped to [clipLeft,
// clipRight) and to the picture.
void DrawGlyph(FT_GlyphSlot glyph, uint32_t* pixels, int width, int height, int pitch, int penX,
               int baselineY, int clipLeft, int clipRight, uint32_t colour) {
  const FT_Bitmap& bitmap = glyph->bitmap;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    int y = baselineY - glyph->bitmap_top + static_cast<int>(row);
    if (y < 0 || y >= height) continue;
    for (unsigned col = 0; col < bitmap.width; ++col) {
      int x = penX + glyph->bitmap_left + static_cast<int>(col);
      if (x < std::max(0, clipLeft) || x >= std::min(width, clipRight)) continue;
      int coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col];
      uint32_t* pixel = &pixels[static_cast<size_t>(y) * pitch + x];
      *pixel = Blend(*pixel, colour, coverage);
    }
  }
}

void DrawClipped(TextLabeller* labeller, uint32_t* pixels, int width, int height, int pitch, int x,
                 int baselineY, const std::string& text, uint32_t colour, int clipLeft,
                 int clipRight) {
  int pen = x;
  for (size_t at = 0; at < text.size();) {
    FT_GlyphSlot glyph = LoadGlyph(labeller, NextCharacter(text, &at), FT_LOAD_RENDER);
    if (glyph == nullptr) continue;
    DrawGlyph(glyph, pixels, width, height, pitch, pen, baselineY, clipLeft, clipRight, colour);
    pen += static_cast<int>(glyph->advance.x >> 6);
  }
}

}  // namespace

TextLabeller* OpenTextLabeller(int pixelHeight) {
  std::string file = FindFontFile("DejaVu Sans");
  if (file.empty()) return nullptr;
  TextLabeller* labeller = new TextLabeller();
  labeller->pixelHeight = pixelHeight;
  if (FT_Init_FreeType(&labeller->library) != 0) {
    delete labeller;
    return nullptr;
  }
  if (FT_New_Face(labeller->library, file.c_str(), 0, &labeller->face) != 0 ||
      FT_Set_Pixel_Sizes(labeller->face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
    FT_Done_FreeType(labeller->library);
    delete labeller;
    return nullptr;
  }
  return labeller;
}

void CloseTextLabeller(TextLabeller* labeller) {
  if (labeller == nullptr) return;
  for (int i = 0; i < labeller->fallbackCount; ++i) FT_Done_Face(labeller->fallback[i]);
  FT_Done_Face(labeller->face);
  FT_Done_FreeType(labeller->library);
  delete labeller;
}

void DrawCentredLabel(TextLabeller* labeller, uint32_t* pixels, int width, int height, int pitch,
                      int left, int boxWidth, int baselineY, const std::string& text,
                      uint32_t colour) {
  if (labeller == nullptr) return;
  std::string shown = text;
  if (TextAdvance(labeller, shown) > boxWidth - 4) {
    size_t keep = text.size();
    do {
      --keep;
      // Cut between characters, never inside one.
      while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
      shown = text.substr(0, keep) + "...";
    } while (keep > 0 && TextAdvance(labeller, shown) > boxWidth - 4);
  }
  int x = left + (boxWidth - TextAdvance(labeller, shown)) / 2;
  DrawClipped(labeller, pixels, width, height, pitch, x, baselineY, shown, colour, left,
              left + boxWidth);
}

void DrawLabel(TextLabeller* labeller, uint32_t* pixels, int width, int height, int pitch, int x,
               int baselineY, const std::string& text, uint32_t colour) {
  if (labeller == nullptr) return;
  DrawClipped(labeller, pixels, width, height, pitch, x, baselineY, text, colour, 0, width);
}
