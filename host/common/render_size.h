// The size the module renders a large picture at, before the host scales it up to the size shown.
#pragma once

// The module draws lines one pixel wide and its trails thin out as the picture grows, so large
// pictures are rendered at about the size the scripts were made at and scaled up. Measured on the
// demo track and a real recording, at 30 and 60 frames a second, from four start ticks, the median
// brightness of 1920x1080 rendered at 640x360 lies within 1.21 times that of 640x480; rendered at
// 960x540 it was up to 1.37 times darker, at the full size up to 2.4 times (see the README).
constexpr long long kLargestDefaultRender = 640ll * 480;

struct RenderSize {
  int width;
  int height;
};

// The shown size divided by the smallest whole number that brings it within kLargestDefaultRender
// pixels (each side at least 1); a size already within it is kept.
RenderSize DefaultRenderSize(int width, int height);
