// The resolution ravlo-play reports to the module's texts.
#pragma once

#include <cstdint>

// The module sizes its texts in points, the click's script list at nine tenths of an eighth of the
// picture's height, turned into pixels by the screen's resolution. At the 96 dots per inch the
// other hosts report (their frames stay as they are), that list's lines are taller than their
// spacing and its longer names run past the right edge and the bottom; the player's 640x480,
// 400x300 and 640x360 frames scaled up to the window show it cut. At 60 the shipped library's
// longest names fit across a 4:3 picture with room to spare, and the lines no longer overlap;
// the song title and the splash are drawn smaller by the same measure.
constexpr int32_t kPlayTextDotsPerInch = 60;
