// Text surfaces: text drawn once into an off-screen raster, copied into a byte mask, and from then
// on stamped from the mask, either into the host frame in one colour (an overlay) or into an
// intensity buffer with one value (burnt in, so that it drifts away with the picture).
#pragma once

#include <cstdint>

#include "platform/text_raster.h"
#include "text/mask_stamp.h"

// The three slots and what each one shows.
constexpr int kTitleSlot = 0;        // song title and artist
constexpr int kSplashSlot = 1;       // start-up splash
constexpr int kScriptNamesSlot = 2;  // script names
constexpr int kTextSurfaceCount = 3;

// A line handed to DrawSurfaceText is cut to this many characters (the NUL included).
constexpr int kSurfaceTextCapacity = 1024;

// The face and weight every overlay asks for.
constexpr const char* kOverlayFace = "verdana";
constexpr int32_t kOverlayWeight = 700;

// One slot. The raster and the mask use picture coordinates: mask row r is picture row r, and the
// mask has as many rows as the host frame, more than the picture has when it is letterboxed.
struct TextSurface {
  int32_t width;  // of the raster and the mask; the callers pass the host frame's size
  int32_t height;
  int32_t dirty;  // drawn again at the next preparation
  uint8_t* mask;  // width * height bytes, non-zero where text was drawn
  // Every set byte of the mask lies in rows inkTop .. inkBottom - 1 and columns inkLeft ..
  // inkRight - 1 (all four 0 when none is set), so that the stamps visit only those. Whatever
  // writes into the mask finds them again with FindMaskInk.
  int32_t inkTop, inkBottom, inkLeft, inkRight;
  TextRaster* raster;
  TextFont* font;  // the font last chosen for the slot
};

// 1 when the slot has a fresh, empty raster and the caller must draw its text now (then capture
// it); 0 when the mask of the last capture still holds and nothing is to be drawn.
int PrepareTextSurface(int32_t width, int32_t height, int slot);
void InvalidateTextSurface(int slot);
void SetSurfaceFont(int slot, const char* face, int32_t points, int32_t weight);
// 1 when drawn, 0 when the platform could not draw (no raster or no font).
int DrawSurfaceText(int slot, int32_t x, int32_t y, const char* text, int32_t align);
void CaptureTextMask(int slot);
// Finds the rows and columns that hold the slot's set mask bytes; CaptureTextMask ends with it.
void FindMaskInk(int slot);

// Writes colour into the host frame wherever the mask is set, mask row r going to host row
// rowOffset + r. Rows and columns that fall outside the frame of frameWidth x frameHeight pixels
// are left out. The kernel is for tests and benchmarks; every kernel writes the same pixels.
void StampMaskToFrame(int slot, uint32_t* frame, int32_t frameWidth, int32_t frameHeight,
                      int32_t pitch, int32_t rowOffset, uint32_t colour,
                      StampKernel kernel = StampKernel::Fastest);
// Writes value into a picture of bufferWidth x bufferRows bytes wherever the mask is set, mask
// pixel (c, r) on picture pixel (c, r). Mask rows below the picture (text hanging into the bottom
// bar of a letterboxed frame) are left out. The kernel is for tests and benchmarks; every kernel
// writes the same bytes.
void StampMaskToIntensity(int slot, uint8_t* buffer, int32_t bufferWidth, int32_t bufferRows,
                          uint8_t value, StampKernel kernel = StampKernel::Fastest);

// The character height in pixels of a size in points at a resolution in dots per inch, rounded
// to the nearest pixel.
int32_t FontPixelHeight(int32_t points, int32_t dotsPerInch);

// Gives back every slot's mask, raster and font.
void ReleaseTextSurfaces();
