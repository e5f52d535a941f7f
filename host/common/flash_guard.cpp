// The flash guard. A frame that would make a transition too many is blended toward the frame
// shown before it; the largest share of the new frame that makes no such transition is found by
// bisection on the sample points alone, and only then is the whole frame blended.
#include "host/common/flash_guard.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

const char kFlashGuardSection[] = "ravlo-host";
const char kFlashGuardKey[] = "Flash Guard (True-False)";

namespace {

static_assert(kGuardBlendSteps == 256, "the blend divides by its steps with a shift");

// Red and blue are blended together in one word, green on its own; each channel's share of 256
// leaves no carry into the next.
inline uint32_t Blend(uint32_t before, uint32_t after, uint32_t share) {
  const uint32_t keep = kGuardBlendSteps - share;
  uint32_t redBlue = ((before & 0xFF00FFu) * keep + (after & 0xFF00FFu) * share) >> 8;
  uint32_t green = ((before & 0xFF00u) * keep + (after & 0xFF00u) * share) >> 8;
  return (redBlue & 0xFF00FFu) | (green & 0xFF00u);
}

// The transitions of either kind the guard allows within a second.
int AllowedTransitions(const FlashGuard& g) {
  return 2 * (g.strict ? kStrictFlashesPerSecond : kMostFlashesPerSecond);
}

// Whether the strict guard sees a hard cut: a quarter of the picture changing its luminance by a
// whole step from the shown frame to this one.
bool HardCut(const FlashGuard& g, const FlashSamples& next) {
  const std::vector<float>& before = g.shown.values[kGeneralFlash];
  const std::vector<float>& after = next.values[kGeneralFlash];
  size_t changed = 0;
  const float step = static_cast<float>(kFlashLuminanceStep);
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] - before[i] >= step || before[i] - after[i] >= step) ++changed;
  return static_cast<double>(changed) >= kFlashAreaShare * static_cast<double>(after.size());
}

// Whether showing the sampled frame at time now would be one transition too many.
bool TooMany(const FlashGuard& g, const FlashSamples& next, double now) {
  if (!g.measure.started) return false;
  FlashFrame f = JudgeFlashSamples(g.measure, next, now);
  for (int kind = 0; kind < kFlashKinds; ++kind)
    if (f.transition[kind] && f.flashes[kind] * 2 > AllowedTransitions(g)) return true;
  return g.strict && HardCut(g, next);
}

// The sample values of the frame blended by share toward the shown one.
void SampleBlend(FlashGuard* g, const uint32_t* frame, int pitch, uint32_t share) {
  const FlashMeasure& m = g->measure;
  float* luminance = g->candidate.values[kGeneralFlash].data();
  float* red = g->candidate.values[kRedFlash].data();
  size_t i = 0;
  int offset = m.step / 2;
  for (int row = 0; row < m.rows; ++row) {
    int y = std::min(m.height - 1, row * m.step + offset);
    for (int column = 0; column < m.columns; ++column, ++i) {
      int x = std::min(m.width - 1, column * m.step + offset);
      uint32_t p = Blend(g->previous[static_cast<size_t>(y) * m.width + x],
                         frame[static_cast<size_t>(y) * pitch + x], share);
      luminance[i] = static_cast<float>(PixelLuminance(p));
      red[i] = static_cast<float>(PixelRed(p));
    }
  }
}

// The largest share of the new frame that is not too many; the shown frame itself (share 0)
// makes no transition at all.
uint32_t FindShare(FlashGuard* g, const uint32_t* frame, int pitch, double now) {
  uint32_t low = 0, high = kGuardBlendSteps;  // low passes, high does not
  while (high - low > 1) {
    uint32_t middle = (low + high) / 2;
    SampleBlend(g, frame, pitch, middle);
    if (TooMany(*g, g->candidate, now))
      high = middle;
    else
      low = middle;
  }
  SampleBlend(g, frame, pitch, low);
  return low;
}

void BlendFrame(const FlashGuard& g, uint32_t* frame, int pitch, uint32_t share) {
  const int width = g.measure.width;
  for (int y = 0; y < g.measure.height; ++y) {
    uint32_t* row = frame + static_cast<size_t>(y) * pitch;
    const uint32_t* before = &g.previous[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) row[x] = Blend(before[x], row[x], share);
  }
}

// Keeps the shown frame while the next one could be too many (always, for the strict guard).
void KeepShown(FlashGuard* g, const uint32_t* frame, int pitch) {
  const FlashMeasure& m = g->measure;
  int within = 0;
  for (const FlashHistory& h : m.history) within = std::max(within, TransitionsWithin(h, m.now));
  g->havePrevious = g->strict || within + 1 > AllowedTransitions(*g);
  if (!g->havePrevious) return;
  for (int y = 0; y < m.height; ++y)
    std::memcpy(&g->previous[static_cast<size_t>(y) * m.width],
                frame + static_cast<size_t>(y) * pitch, static_cast<size_t>(m.width) * 4);
}

}  // namespace

void ResetFlashGuard(FlashGuard* guard, int width, int height) {
  ResetFlashMeasure(&guard->measure, width, height);
  guard->shown = guard->measure.samples;
  guard->candidate = guard->measure.samples;
  guard->previous.assign(static_cast<size_t>(guard->measure.width) * guard->measure.height, 0);
  guard->havePrevious = false;
}

bool GuardFlashFrame(FlashGuard* guard, uint32_t* frame, int width, int height, int pitch,
                     double seconds) {
  FlashGuard& g = *guard;
  if (!g.on || width <= 0 || height <= 0) return false;
  if (width != g.measure.width || height != g.measure.height) ResetFlashGuard(&g, width, height);
  SampleFlashFrame(g.measure, frame, pitch, &g.candidate);
  bool soften = g.havePrevious && TooMany(g, g.candidate, seconds);
  if (soften) {
    BlendFrame(g, frame, pitch, FindShare(&g, frame, pitch, seconds));
    ++g.softened;
  }
  TakeFlashSamples(&g.measure, g.candidate, seconds);
  std::swap(g.shown, g.candidate);
  KeepShown(&g, frame, pitch);
  return soften;
}

// Anything that does not begin like "False", "Off" or "0" leaves the guard on.
bool FlashGuardSetting(const char* settingsPath) {
  if (settingsPath == nullptr || settingsPath[0] == '\0') return true;
  char text[16];
  PlatformReadProfileString(kFlashGuardSection, kFlashGuardKey, "", text, sizeof text,
                            settingsPath);
  if (text[0] == '\0') {
    PlatformWriteProfileString(kFlashGuardSection, kFlashGuardKey, "True", settingsPath);
    return true;
  }
  const char c = text[0];
  bool off = c == 'f' || c == 'F' || (c == '0' && text[1] != '.') ||
             ((c == 'o' || c == 'O') && (text[1] == 'f' || text[1] == 'F'));
  return !off;
}
