// Short labels drawn into a host picture with FreeType, in DejaVu Sans found through fontconfig.
#pragma once

#include <cstdint>
#include <string>

struct TextLabeller;  // the font, loaded once

// Loads the font at the given pixel height; none when no usable font is found.
TextLabeller* OpenTextLabeller(int pixelHeight);
void CloseTextLabeller(TextLabeller* labeller);
// The character (Unicode code point) of the UTF-8 text at *at, and *at moved past it. A byte that
// starts no valid UTF-8 sequence is taken alone, as the Latin-1 character of its value.
uint32_t NextCharacter(const std::string& text, size_t* at);
// The width in pixels that the text takes when drawn.
int TextAdvance(TextLabeller* labeller, const std::string& text);

// Draws one line of text centred on centreX with its baseline at baselineY, blending the glyphs
// in the given colour over the picture; the text is clipped to the box left..left+boxWidth and
// cut with an ellipsis when it does not fit.
void DrawCentredLabel(TextLabeller* labeller, uint32_t* pixels, int width, int height, int pitch,
                      int left, int boxWidth, int baselineY, const std::string& text,
                      uint32_t colour);
// Draws one line of text starting at x with its baseline at baselineY.
void DrawLabel(TextLabeller* labeller, uint32_t* pixels, int width, int height, int pitch, int x,
               int baselineY, const std::string& text, uint32_t colour);
