// The values both host tools read from their command lines: whole numbers, frame sizes and
// lengths in seconds, each the whole text and nothing else; and the check of a settings path.
#pragma once

#include <string>

// Frame sides beyond this are surely a typing mistake, and keep width x height x 4 far from any
// overflow of the sizes the module and the encoder compute.
constexpr long kLargestSide = 16384;
// The module keeps several buffers of the frame's size (about 16 bytes a pixel in all), so a frame
// beyond 8192 x 8192 pixels would ask for gigabytes; 8K video is half of this.
constexpr long long kLargestArea = 8192ll * 8192;

// A whole number from low to high written in decimal digits (a leading minus only when low is
// negative), the whole text and nothing else.
bool ParseWholeNumber(const char* text, long long low, long long high, long long* value);
// WIDTHxHEIGHT, each side 1 to kLargestSide (the area is the caller's to check).
bool ParseFrameSize(const char* text, int* width, int* height);
// A length in seconds above 0 and at most longest, written as a decimal number.
bool ParseSeconds(const char* text, double longest, double* seconds);

// A settings file the module could neither read nor create would silently give the defaults and
// lose what the user changes: false with *error set when the path is a folder or its folder does
// not exist. An empty path (the per-user default) is always usable.
bool CheckSettingsPath(const std::string& path, std::string* error);
