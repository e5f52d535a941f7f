// Flashing as the accepted rule for photosensitive viewers counts it: within any one second no more
// than three general flashes and no more than three red flashes. A flash is a pair of opposing
// transitions; a general transition is a change of relative luminance by at least a tenth of the
// maximum with the darker state below 0.8, a red transition a change to or from a saturated red,
// and either counts only when it covers at least a quarter of the picture at once.
//
// The measure follows every sample point of the frame on its own: a point's luminance (and its
// red) rises or falls in a trend, and the trend becomes a transition of that point once it has
// come far enough. A frame holds a transition of the picture when the points whose trends became
// transitions at about the same time, less those that went the other way, cover a quarter of the
// frame, some of them on this frame, and the picture's last transition went the other way. The
// one-second window slides over the frames at their times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The rule's thresholds.
constexpr double kFlashLuminanceStep = 0.1;  // of relative luminance, 0..1
constexpr double kFlashDarkerBelow = 0.8;    // the darker state of a general flash
constexpr double kSaturatedRedShare = 0.8;   // R / (R + G + B), linear, of a saturated red
constexpr double kRedScale = 320;            // red is (R - G - B) x 320, at least 0...
constexpr double kRedFlashStep = 20;         // ...and a red transition changes it by this much
constexpr double kFlashAreaShare = 0.25;     // of the frame
constexpr int kMostFlashesPerSecond = 3;
// Points whose trends became transitions within this time of each other make one area: a flash's
// transition takes a frame or a few, while the points of a picture that drifts become transitions
// one after another, and would otherwise add up to a quarter of it over a second.
constexpr double kFlashConcurrentSeconds = 0.25;
// A point's trend turns only when the value comes back from its extreme by this share of a step,
// so that the noise of a rising or falling picture does not split one transition into many.
constexpr double kFlashTurnShare = 0.5;
// The frame is sampled on a grid of at most this many points: a 181x181 picture is measured at
// every pixel, larger ones on a regular grid, which estimates the area shares to well within a
// percent and keeps the measure cheap enough to run on every frame a live host shows.
constexpr int kMostFlashSamples = 32768;
// Transitions remembered per kind: more than a second's worth at the highest frame rates.
constexpr int kFlashTransitionsKept = 512;

enum FlashKind { kGeneralFlash = 0, kRedFlash = 1, kFlashKinds = 2 };

// One sample point's trend in one kind.
struct FlashTrend {
  float start;           // the value at the trend's start (the extreme before it)
  float peak;            // the trend's extreme so far
  uint32_t qualifiedAt;  // when the trend became a transition, in ms of the measure's clock
  int8_t direction;      // +1 rising, -1 falling, 0 not yet moved
  bool qualified;
};

// The transitions of the picture in one kind.
struct FlashHistory {
  uint32_t times[kFlashTransitionsKept];  // ms, oldest first from `first`
  int first = 0;
  int count = 0;
  int lastDirection = 0;
  double worst = 0;     // the most flashes within one second so far
  double worstEnd = 0;  // the end of that second, in seconds
};

// What one frame shows, on the window of the second that ends with it.
struct FlashFrame {
  double flashes[kFlashKinds];   // transitions within the window, halved
  bool transition[kFlashKinds];  // whether this frame made one
  bool breaks;                   // more than kMostFlashesPerSecond of either kind
};

// A frame's sample values, taken before they are judged (the guard judges candidates).
struct FlashSamples {
  std::vector<float> values[kFlashKinds];
};

struct FlashMeasure {
  int width = 0, height = 0;
  int step = 1;  // the grid's spacing in pixels
  int columns = 0, rows = 0;
  std::vector<FlashTrend> trends[kFlashKinds];
  FlashSamples samples;
  bool started = false;  // whether a frame has been taken
  uint32_t now = 0;      // the last frame's time, ms
  FlashHistory history[kFlashKinds];
};

// Sets the measure up for frames of this size, forgetting everything before. Allocates; nothing
// after it does.
void ResetFlashMeasure(FlashMeasure* measure, int width, int height);

// Relative luminance (0..1) and red (0..kRedScale) of a pixel 0x00RRGGBB.
double PixelLuminance(uint32_t pixel);
double PixelRed(uint32_t pixel);

// The sample values of a frame of the measure's size into *samples.
void SampleFlashFrame(const FlashMeasure& measure, const uint32_t* frame, int pitch,
                      FlashSamples* samples);

// The frame a sampled frame would make at time `seconds`, without taking it.
FlashFrame JudgeFlashSamples(const FlashMeasure& measure, const FlashSamples& samples,
                             double seconds);

// Takes the sampled frame at time `seconds` (later than the last frame taken) into the measure.
FlashFrame TakeFlashSamples(FlashMeasure* measure, const FlashSamples& samples, double seconds);

// Samples and takes a frame of the measure's size: what a render does with each frame.
FlashFrame MeasureFlashFrame(FlashMeasure* measure, const uint32_t* frame, int pitch,
                             double seconds);

// The transitions of one kind within the second that ends at `seconds`.
int TransitionsWithin(const FlashHistory& history, uint32_t endMs);

// The measure's clock: seconds as whole milliseconds, 0 for what is not a finite time from 0 on.
uint32_t FlashClock(double seconds);
