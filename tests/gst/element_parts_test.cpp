// The element's parts on their own: the module's clock over a stream's running time, and the
// window of recent audio against the whole file that ravlo-render holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/gst/audio_window.h"
#include "host/gst/stream_clock.h"

namespace {

struct ClockStep {
  long long runningMs;  // -1: a frame without a timestamp
  bool flushBefore;
  uint32_t tick;  // what the module sees
};

// Start tick 1000, frames 33 ms apart. A flush (a seek back to the start, or forward) goes on one
// frame after the last tick; a running time that steps back without one is held; a frame without
// a timestamp comes one frame on.
TEST(StreamClock, NeverRunsBackwards) {
  const std::vector<ClockStep> steps = {
      {0, false, 1000},    {33, false, 1033},  {66, false, 1066},   {0, true, 1099},
      {33, false, 1132},   {5000, true, 1165}, {5033, false, 1198}, {4000, false, 1198},
      {4033, false, 1231}, {-1, false, 1264},  {4100, false, 1298}};
  StreamClock clock;
  ResetStreamClock(&clock, 1000);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].flushBefore) ReanchorStreamClock(&clock);
    EXPECT_EQ(StreamClockTick(&clock, steps[i].runningMs, 33), steps[i].tick) << "step " << i;
  }
}

// The tick wraps at 2^32 as the module's own millisecond count does.
TEST(StreamClock, WrapsLikeTheModulesTick) {
  StreamClock clock;
  ResetStreamClock(&clock, 4294967290u);
  EXPECT_EQ(StreamClockTick(&clock, 0, 33), 4294967290u);
  EXPECT_EQ(StreamClockTick(&clock, 33, 33), 27u);
}

// A test signal with detail above the analysis band, so that the low-pass filter matters.
std::vector<int16_t> Interleaved(long long frames, int channels, int rate) {
  std::vector<int16_t> samples(static_cast<size_t>(frames * channels));
  for (long long n = 0; n < frames; ++n)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(n * channels + c)] = static_cast<int16_t>(
          12000 * std::sin(0.01 * n * (c + 1)) + 6000 * std::sin(2.9 * n * rate / 44100.0));
  return samples;
}

AudioSource WholeFile(const std::vector<int16_t>& samples, int channels, int rate) {
  AudioSource source;
  source.sampleRate = rate;
  for (size_t i = 0; i < samples.size(); i += channels) {
    source.left.push_back(samples[i] / 32768.0f);
    source.right.push_back(samples[i + channels - 1] / 32768.0f);
  }
  return source;
}

// Frames made from the window, with the audio arriving in pieces and the frames lagging behind as
// the element makes them, are those of the whole file, byte for byte: at the start (silence
// before), in the middle and at the end (silence after), for rates below, at and above the
// analysis rate, mono and stereo.
TEST(AudioWindow, FramesEqualThoseOfTheWholeFile) {
  struct Case {
    int rate, channels, piece, behind;
  };
  for (const Case& c : std::vector<Case>{
           {44100, 2, 1470, 2}, {48000, 1, 1920, 2}, {16000, 2, 640, 2}, {192000, 2, 3200, 3}}) {
    const long long total = 20ll * c.piece + c.piece / 3;
    const std::vector<int16_t> samples = Interleaved(total, c.channels, c.rate);
    const AudioSource file = WholeFile(samples, c.channels, c.rate);
    AudioWindow window;
    SetUpAudioWindow(&window, c.rate, c.channels, WindowSampleFormat::kS16,
                     (c.behind + 1) * c.piece, c.piece);
    AudioFrameBuilder whole, windowed;
    InitAudioFrameBuilder(&whole, 30);
    InitAudioFrameBuilder(&windowed, 30);
    std::vector<int16_t> padded = samples;
    padded.resize(static_cast<size_t>((total / c.piece + 1 + c.behind) * c.piece * c.channels));
    long long frame = 0;
    for (long long at = 0; at + c.piece <= static_cast<long long>(padded.size()) / c.channels;
         at += c.piece) {
      AddWindowSamples(&window, at, &padded[static_cast<size_t>(at * c.channels)], c.piece);
      const long long position = at - c.behind * c.piece;
      if (position < 0) continue;
      AudioFrame expected, got;
      BuildAudioFrameAt(&whole, file, position, &expected);
      BuildAudioFrameAt(&windowed, window.source, position, &got);
      ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
          << "rate " << c.rate << ", frame " << frame;
      ++frame;
    }
    EXPECT_EQ(frame, total / c.piece + 1) << "rate " << c.rate;
    FreeAudioFrameBuilder(&whole);
    FreeAudioFrameBuilder(&windowed);
  }
}

// After a gap or a jump back the window holds nothing from before: the frame at the new position
// sees silence before it, as a file that starts there.
TEST(AudioWindow, StartsAfreshAfterAJump) {
  AudioWindow window;
  SetUpAudioWindow(&window, 44100, 2, WindowSampleFormat::kS16, 3 * 1470, 1470);
  const std::vector<int16_t> loud(1470 * 2, 20000);
  for (long long at : {0ll, 1470ll, 2940ll}) AddWindowSamples(&window, at, loud.data(), 1470);
  AddWindowSamples(&window, 100000, loud.data(), 1470);
  EXPECT_EQ(window.source.first, 100000 - window.reach);
  EXPECT_EQ(SourceSample(window.source, window.source.left, 99999), 0.0f);
  EXPECT_NE(SourceSample(window.source, window.source.left, 100000), 0.0f);
  AddWindowSamples(&window, 500, loud.data(), 1470);
  EXPECT_EQ(SourceSample(window.source, window.source.left, 499), 0.0f);
}

// Float samples pass as they are, and 16-bit ones as libsndfile reads them (divided by 32768).
TEST(AudioWindow, ReadsBothSampleFormats) {
  AudioWindow window;
  SetUpAudioWindow(&window, 44100, 2, WindowSampleFormat::kF32, 1470, 1470);
  const float floats[4] = {0.25f, -0.5f, 1.5f, -1.0f};
  AddWindowSamples(&window, 0, floats, 2);
  EXPECT_EQ(SourceSample(window.source, window.source.left, 1), 1.5f);
  EXPECT_EQ(SourceSample(window.source, window.source.right, 0), -0.5f);
  SetUpAudioWindow(&window, 44100, 1, WindowSampleFormat::kS16, 1470, 1470);
  const int16_t shorts[2] = {-32768, 16384};
  AddWindowSamples(&window, 0, shorts, 2);
  EXPECT_EQ(SourceSample(window.source, window.source.left, 0), -1.0f);
  EXPECT_EQ(SourceSample(window.source, window.source.right, 1), 0.5f);
}

}  // namespace
