// What the tests of the library measure to tell that a script visibly does its part.
#include "tests/shipped_scripts/script_verdict.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "module/intensity_buffers.h"

namespace {

constexpr int kPixels = kSoloWidth * kSoloHeight;

// A fixed noise of black and white pixels: any movement by more than a small fraction of a pixel
// blends neighbours of different value and shows as a large change.
std::vector<uint8_t> NoisePicture() {
  std::vector<uint8_t> noise(kPixels);
  uint32_t state = 12345;
  for (uint8_t& pixel : noise) {
    state = state * 1664525u + 1013904223u;
    pixel = (state >> 31) != 0 ? 255 : 0;
  }
  return noise;
}

// Moves: once the script's map is in use, lay the noise into the picture and render one frame.
// Without movement every pixel only darkens (by at most 13 at full intensity) or is drawn over by
// the waveform; with movement a good share of pixels changes by far more.
Verdict CheckMoves(SoloRun& run) {
  if (!run.RenderUntilMapInUse()) return {false, "the splash never gave way to the move map"};
  run.RenderFrames(1);
  const std::vector<uint8_t> noise = NoisePicture();
  std::memcpy(run.picture(), noise.data(), noise.size());
  run.RenderFrames(1);
  int moved = 0;
  for (int i = 0; i < kPixels; ++i) moved += std::abs(run.picture()[i] - noise[i]) > 40 ? 1 : 0;
  const double share = static_cast<double>(moved) / kPixels;
  return {share >= 0.10,
          "share of pixels that took their value from elsewhere: " + std::to_string(share)};
}

// The share of the picture that stands out from its most common value (the background).
double DrawnShare(const uint8_t* picture) {
  std::array<int, 256> histogram{};
  for (int i = 0; i < kPixels; ++i) ++histogram[picture[i]];
  const int background =
      static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
  int drawn = 0;
  for (int i = 0; i < kPixels; ++i) drawn += std::abs(picture[i] - background) >= 24 ? 1 : 0;
  return static_cast<double>(drawn) / kPixels;
}

// Waveforms and particles: the splash leaves a picture of one value behind; a second later what
// stands out of it was drawn by the script under test (particles run beside a waveform script
// that draws nothing).
Verdict CheckDraws(SoloRun& run) {
  if (!run.RenderUntilMapInUse()) return {false, "the splash never gave way to the move map"};
  run.RenderFrames(20);
  const double share = DrawnShare(run.picture());
  return {share >= 0.005, "share of the picture drawn: " + std::to_string(share)};
}

// Colours: the palette holds several colours and real hues (not only greys), and the host frame
// shows the drawn picture in more than one of them. A poster palette of a few flat bands counts.
Verdict CheckColours(SoloRun& run) {
  if (!run.RenderUntilMapInUse()) return {false, "the splash never gave way to the move map"};
  run.RenderFrames(10);
  std::set<uint32_t> entries(std::begin(currentPalette.entries), std::end(currentPalette.entries));
  int hue = 0;
  for (uint32_t entry : currentPalette.entries) {
    const int r = (entry >> 16) & 0xFF, g = (entry >> 8) & 0xFF, b = entry & 0xFF;
    hue = std::max(hue, std::max({r, g, b}) - std::min({r, g, b}));
  }
  const std::set<uint32_t> shown(run.hostFrame().begin(), run.hostFrame().end());
  std::ostringstream detail;
  detail << entries.size() << " palette colours, strongest hue " << hue << ", " << shown.size()
         << " colours on screen";
  return {entries.size() >= 4 && hue >= 64 && shown.size() >= 4, detail.str()};
}

}  // namespace

Verdict CheckKind(const ScriptKindInfo& kind, SoloRun& run) {
  switch (kind.kind) {
    case ScriptKind::Move:
      return CheckMoves(run);
    case ScriptKind::Color:
      return CheckColours(run);
    case ScriptKind::Waveform:
    case ScriptKind::Particle:
      return CheckDraws(run);
  }
  return {false, "unknown kind"};
}
