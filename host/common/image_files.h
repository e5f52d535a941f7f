// Pictures as the hosts handle them: 32-bit pixels 0x00RRGGBB, rows `pitch` pixels apart. PNG files
// through libpng, and the 64-bit hash that tests compare frames by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the picture as an RGB PNG. The file appears complete or not at all: it is written under a
// temporary name beside the target and renamed. Returns false with *error set on failure.
bool WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height, int pitch,
                  std::string* error);

// Reads a PNG into 0x00RRGGBB pixels, width pixels per row.
bool ReadPngFile(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);

// FNV-1a over the width x height pixels taken as whole 32-bit words (0x00RRGGBB values, so the
// same on every byte order): one multiplication per pixel instead of four.
uint64_t HashFramePixels(const uint32_t* pixels, int width, int height, int pitch);
