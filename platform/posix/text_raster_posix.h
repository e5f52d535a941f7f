// What the POSIX text rasteriser offers beyond the shared interface: a way for tests to see the
// module cope with a font library that will not start.
#pragma once

// While set, starting the font library fails, so every font made from then on is null (fonts made
// before stay as they are). Cleared, the library starts again at the next font.
void PlatformPosixFailFontLibraryStart(bool fail);
