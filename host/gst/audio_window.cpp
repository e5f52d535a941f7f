// The element's window of recent audio.
#include "host/gst/audio_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/common/audio_frames.h"

namespace {

// The machine's own samples, -1..1 as the decoders of the tools give them: 16-bit values are
// divided by 32768, as libsndfile reads them.
float SampleValue(const AudioWindow& window, const uint8_t* data, long long index) {
  if (window.format == WindowSampleFormat::kF32) {
    float value;
    std::memcpy(&value, data + index * 4, sizeof value);
    return value;
  }
  int16_t value;
  std::memcpy(&value, data + index * 2, sizeof value);
  return static_cast<float>(value) / 32768.0f;
}

// A fresh window at the position: silence for a frame's reach before it.
void StartAt(AudioWindow* window, long long position) {
  AudioSource& s = window->source;
  s.first = position - window->reach;
  s.left.assign(static_cast<size_t>(window->reach), 0.0f);
  s.right.assign(static_cast<size_t>(window->reach), 0.0f);
  window->holds = true;
}

// Lets go of what lies more than keep samples behind the newest one.
void DropOld(AudioWindow* window) {
  AudioSource& s = window->source;
  const long long drop = static_cast<long long>(s.left.size()) - window->keep;
  if (drop <= 0) return;
  s.left.erase(s.left.begin(), s.left.begin() + drop);
  s.right.erase(s.right.begin(), s.right.begin() + drop);
  s.first += drop;
}

}  // namespace

void SetUpAudioWindow(AudioWindow* window, int rate, int channels, WindowSampleFormat format,
                      long long lag, long long pieceSamples) {
  window->source.sampleRate = rate;
  window->channels = std::clamp(channels, 1, 2);
  window->format = format;
  window->reach = FrameReachSamples(rate);
  window->keep = std::max(lag, 0ll) + window->reach;
  const size_t room = static_cast<size_t>(window->keep + window->reach + pieceSamples);
  window->source.left.reserve(room);
  window->source.right.reserve(room);
  ClearAudioWindow(window);
}

void ClearAudioWindow(AudioWindow* window) {
  window->source.left.clear();
  window->source.right.clear();
  window->source.first = 0;
  window->holds = false;
}

void AddWindowSamples(AudioWindow* window, long long position, const void* data, long long count) {
  const AudioSource& s = window->source;
  if (!window->holds || position != s.first + static_cast<long long>(s.left.size()))
    StartAt(window, position);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const int step = window->channels;
  for (long long i = 0; i < count; ++i) {
    const float left = SampleValue(*window, bytes, i * step);
    window->source.left.push_back(left);
    window->source.right.push_back(step == 2 ? SampleValue(*window, bytes, i * step + 1) : left);
  }
  DropOld(window);
}

int WindowFrameBytes(const AudioWindow& window) {
  return window.channels * (window.format == WindowSampleFormat::kF32 ? 4 : 2);
}
