// What ravlo-play draws over the module's frame: the help (F1) with the current script of every
// kind, the message of the last action, and a script author's compile or runtime error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/play/play_live.h"

struct PlayOverlay {
  struct TextLabeller* labeller = nullptr;
  int pixelHeight = 0;  // of the labeller's font
};

// The lines of the help, without the current scripts.
const std::vector<std::string>& LiveKeyLines();

// Draws whatever the live state asks for; nothing when it asks for nothing.
void DrawPlayOverlay(PlayOverlay* overlay, const LiveState& live, uint32_t* pixels, int width,
                     int height, int pitch);
void ClosePlayOverlay(PlayOverlay* overlay);

// The light text pixels on the first line of the error box in a shown frame (width x height,
// rows packed), or 0 when the frame holds no error box there: a check that the error reached the
// window's pixels.
int ErrorTextPixels(const PlayOverlay& overlay, const std::vector<uint32_t>& frame, int width,
                    int height);
// The light text pixels of the error box within its right margin, where wrapped text never
// reaches: more than none means a line was cut at the frame's edge.
int ErrorTextAtRightEdge(const PlayOverlay& overlay, const std::vector<uint32_t>& frame, int width,
                         int height);
