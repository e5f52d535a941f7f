// What the POSIX text rasteriser offers beyond the shared interface: a way for tests to see the
// module cope with a font library that will not start, and the screen resolution a host reports.
#pragma once

#include <cstdint>

// While set, starting the font library fails, so every font made from then on is null (fonts made
// before stay as they are). Cleared, the library starts again at the next font.
void PlatformPosixFailFontLibraryStart(bool fail);

// The resolution PlatformScreenDpiY reports from now on, for a host whose pictures are shown
// otherwise than the default (96) stands for; 0 or less goes back to the default. Fonts made
// before keep their size.
void PlatformPosixSetScreenDpiY(int32_t dotsPerInch);
