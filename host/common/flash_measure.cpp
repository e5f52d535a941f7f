// The flash measure. Luminance and red are taken from sRGB as the rule defines them: each channel
// linearised, luminance 0.2126 R + 0.7152 G + 0.0722 B, a saturated red any colour with
// R / (R + G + B) of at least 0.8.
#include "host/common/flash_measure.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kWindowMs = 1000;
constexpr uint32_t kConcurrentMs = static_cast<uint32_t>(kFlashConcurrentSeconds * 1000);
constexpr uint32_t kClockWrap = 0xFFFFFFFFu;

// The sRGB channel values 0..255 in linear light, made once.
struct LinearTable {
  float value[256];
  LinearTable() {
    for (int i = 0; i < 256; ++i) {
      double c = i / 255.0;
      value[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
  }
};
const LinearTable kLinear;

inline float Luminance(uint32_t p) {
  return 0.2126f * kLinear.value[(p >> 16) & 0xFF] + 0.7152f * kLinear.value[(p >> 8) & 0xFF] +
         0.0722f * kLinear.value[p & 0xFF];
}

inline float Red(uint32_t p) {
  float r = kLinear.value[(p >> 16) & 0xFF], g = kLinear.value[(p >> 8) & 0xFF],
        b = kLinear.value[p & 0xFF];
  float sum = r + g + b;
  if (sum <= 0 || r < static_cast<float>(kSaturatedRedShare) * sum) return 0;
  return static_cast<float>(kRedScale) * (r - g - b);
}

// The step a kind's transition needs, and the turn back that ends a trend.
float StepOf(int kind) {
  return static_cast<float>(kind == kGeneralFlash ? kFlashLuminanceStep : kRedFlashStep);
}

// Whether a trend from start to peak is a transition of its kind.
bool IsTransition(int kind, float start, float peak) {
  if (std::fabs(peak - start) < StepOf(kind)) return false;
  return kind != kGeneralFlash || std::min(start, peak) < static_cast<float>(kFlashDarkerBelow);
}

// One point's trend after the value v; *fresh is set when it became a transition now.
FlashTrend Follow(FlashTrend t, int kind, float v, uint32_t now, bool* fresh) {
  const float turn = StepOf(kind) * static_cast<float>(kFlashTurnShare);
  if (t.direction == 0) {
    if (v >= t.start + turn || v <= t.start - turn) {
      t.direction = v > t.start ? 1 : -1;
      t.peak = v;
    }
  } else if (t.direction * (v - t.peak) > 0) {
    t.peak = v;
  } else if (t.direction * (t.peak - v) > turn) {
    t.start = t.peak;
    t.peak = v;
    t.direction = static_cast<int8_t>(-t.direction);
    t.qualified = false;
  }
  *fresh = false;
  if (t.direction != 0 && !t.qualified && IsTransition(kind, t.start, t.peak)) {
    t.qualified = true;
    t.qualifiedAt = now;
    *fresh = true;
  }
  return t;
}

// What the points of one kind say on a frame: the area of recent transitions each way, and
// whether any became one on this frame.
struct KindAnswer {
  size_t area[2] = {0, 0};  // [0] falling, [1] rising
  bool fresh[2] = {false, false};
};

void Count(KindAnswer* answer, const FlashTrend& t, bool fresh, uint32_t now) {
  if (!t.qualified || now - t.qualifiedAt >= kConcurrentMs) return;
  int side = t.direction > 0 ? 1 : 0;
  ++answer->area[side];
  answer->fresh[side] = answer->fresh[side] || fresh;
}

// The direction of the picture's transition in one kind on this frame, or 0. Changes the other
// way offset it: where bright parts move across the picture, as many points darken as brighten
// and the picture as a whole does not flash.
int PictureTransition(const KindAnswer& answer, size_t points, int lastDirection) {
  for (int side = 0; side < 2; ++side) {
    int direction = side == 1 ? 1 : -1;
    double net =
        static_cast<double>(answer.area[side]) - static_cast<double>(answer.area[1 - side]);
    if (direction != lastDirection && answer.fresh[side] &&
        net >= kFlashAreaShare * static_cast<double>(points))
      return direction;
  }
  return 0;
}

void Remember(FlashHistory* h, uint32_t now) {
  if (h->count == kFlashTransitionsKept) {
    h->first = (h->first + 1) % kFlashTransitionsKept;
    --h->count;
  }
  h->times[(h->first + h->count) % kFlashTransitionsKept] = now;
  ++h->count;
}

// Follows every point of one kind to the sampled values; with `taking`, keeps the new trends
// there (the first frame only starts them).
KindAnswer FollowPoints(const FlashMeasure& m, const FlashSamples& samples, int kind, uint32_t now,
                        FlashMeasure* taking) {
  KindAnswer answer;
  const FlashTrend* trends = m.trends[kind].data();
  const float* values = samples.values[kind].data();
  size_t points = samples.values[kind].size();
  for (size_t i = 0; i < points && m.started; ++i) {
    bool fresh;
    FlashTrend t = Follow(trends[i], kind, values[i], now, &fresh);
    Count(&answer, t, fresh, now);
    if (taking != nullptr) taking->trends[kind][i] = t;
  }
  if (taking != nullptr && !m.started)
    for (size_t i = 0; i < points; ++i)
      taking->trends[kind][i] = {values[i], values[i], 0, 0, false};
  return answer;
}

// Keeps a transition of the picture and the worst second so far.
void KeepTransition(FlashHistory* kept, int direction, double flashes, uint32_t now,
                    double seconds) {
  if (direction != 0) {
    Remember(kept, now);
    kept->lastDirection = direction;
  }
  if (flashes > kept->worst) {
    kept->worst = flashes;
    kept->worstEnd = seconds;
  }
}

// Judges the sampled frame, and takes it into *taking when that is given (the measure itself).
FlashFrame Judge(const FlashMeasure& m, const FlashSamples& samples, double seconds,
                 FlashMeasure* taking) {
  FlashFrame frame{};
  const uint32_t now = FlashClock(seconds);
  const bool started = m.started;
  for (int kind = 0; kind < kFlashKinds; ++kind) {
    KindAnswer answer = FollowPoints(m, samples, kind, now, taking);
    const FlashHistory& h = m.history[kind];
    int direction =
        started ? PictureTransition(answer, samples.values[kind].size(), h.lastDirection) : 0;
    int within = TransitionsWithin(h, now) + (direction != 0 ? 1 : 0);
    frame.transition[kind] = direction != 0;
    frame.flashes[kind] = within / 2.0;
    frame.breaks = frame.breaks || within > 2 * kMostFlashesPerSecond;
    if (taking != nullptr)
      KeepTransition(&taking->history[kind], direction, frame.flashes[kind], now, seconds);
  }
  if (taking != nullptr) {
    taking->started = true;
    taking->now = now;
  }
  return frame;
}

}  // namespace

uint32_t FlashClock(double seconds) {
  if (!(seconds >= 0) || !std::isfinite(seconds)) return 0;
  return static_cast<uint32_t>(std::fmod(std::round(seconds * 1000), kClockWrap + 1.0));
}

double PixelLuminance(uint32_t pixel) { return Luminance(pixel); }
double PixelRed(uint32_t pixel) { return Red(pixel); }

void ResetFlashMeasure(FlashMeasure* measure, int width, int height) {
  FlashMeasure& m = *measure;
  m.width = std::max(0, width);
  m.height = std::max(0, height);
  m.step = 1;
  auto across = [](int side, int step) { return (side + step - 1) / step; };
  while (static_cast<long long>(across(m.width, m.step)) * across(m.height, m.step) >
         kMostFlashSamples)
    ++m.step;
  m.columns = across(m.width, m.step);
  m.rows = across(m.height, m.step);
  size_t points = static_cast<size_t>(m.columns) * m.rows;
  for (int kind = 0; kind < kFlashKinds; ++kind) {
    m.trends[kind].assign(points, FlashTrend{});
    m.samples.values[kind].assign(points, 0.0f);
    m.history[kind] = FlashHistory{};
  }
  m.started = false;
  m.now = 0;
}

// Each point sits in the middle of its cell of the grid.
void SampleFlashFrame(const FlashMeasure& m, const uint32_t* frame, int pitch,
                      FlashSamples* samples) {
  float* luminance = samples->values[kGeneralFlash].data();
  float* red = samples->values[kRedFlash].data();
  size_t i = 0;
  int offset = m.step / 2;
  for (int row = 0; row < m.rows; ++row) {
    int y = std::min(m.height - 1, row * m.step + offset);
    const uint32_t* line = frame + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int column = 0; column < m.columns; ++column, ++i) {
      uint32_t p = line[std::min(m.width - 1, column * m.step + offset)];
      luminance[i] = Luminance(p);
      red[i] = Red(p);
    }
  }
}

FlashFrame JudgeFlashSamples(const FlashMeasure& measure, const FlashSamples& samples,
                             double seconds) {
  return Judge(measure, samples, seconds, nullptr);
}

FlashFrame TakeFlashSamples(FlashMeasure* measure, const FlashSamples& samples, double seconds) {
  return Judge(*measure, samples, seconds, measure);
}

FlashFrame MeasureFlashFrame(FlashMeasure* measure, const uint32_t* frame, int pitch,
                             double seconds) {
  SampleFlashFrame(*measure, frame, pitch, &measure->samples);
  return TakeFlashSamples(measure, measure->samples, seconds);
}

int TransitionsWithin(const FlashHistory& history, uint32_t endMs) {
  int within = 0;
  for (int i = history.count - 1; i >= 0; --i) {
    uint32_t t = history.times[(history.first + i) % kFlashTransitionsKept];
    if (endMs - t >= kWindowMs) break;
    ++within;
  }
  return within;
}
