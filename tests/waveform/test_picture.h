// A picture of a chosen size set up as a frame would leave it before the drawing steps: geometry,
// row table and intensity buffers, with every picture byte 0. Shared by the waveform and particle
// tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"

namespace test_picture {

// Puts the whole module back to its state at load and gives it a width x height picture.
inline void Make(int32_t width, int32_t height) {
  ResetModuleState();
  // A letterbox far above 100 % leaves the picture as high as the frame.
  RecordFrameGeometry(nullptr, width, height, width, nullptr, 1000000);
  UpdateRowTable();
  EnsureIntensityBuffers();
}

inline int32_t Width() { return frameGeometry.width; }
inline int32_t Height() { return frameGeometry.visibleHeight; }

inline uint8_t& At(int32_t x, int32_t y) {
  return intensityBuffers.front[static_cast<size_t>(y) * Width() + x];
}

inline void Fill(uint8_t value) {
  std::memset(intensityBuffers.front, value, static_cast<size_t>(Width()) * Height());
}

// The picture bytes, row by row.
inline std::vector<uint8_t> Pixels() {
  const uint8_t* p = intensityBuffers.front;
  return std::vector<uint8_t>(p, p + static_cast<size_t>(Width()) * Height());
}

inline int CountLit() {
  int n = 0;
  for (uint8_t v : Pixels()) n += v != 0;
  return n;
}

// True when the guard bytes around the front picture and its outermost rows and columns are all
// still `value`: nothing was written outside the drawable area.
inline bool BorderUntouched(uint8_t value = 0) {
  const int32_t w = Width();
  const int32_t h = Height();
  const uint8_t* p = intensityBuffers.front;
  for (int32_t i = 1; i <= w + 1; ++i)
    if (p[-i] != 0 || p[static_cast<size_t>(w) * h - 1 + i] != 0) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) &&
          p[static_cast<size_t>(y) * w + x] != value)
        return false;
  return true;
}

}  // namespace test_picture
