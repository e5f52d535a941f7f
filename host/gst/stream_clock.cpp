// The module's clock from the stream's running time.
#include "host/gst/stream_clock.h"

void ResetStreamClock(StreamClock* clock, uint32_t startTick) {
  *clock = StreamClock{};
  clock->startTick = startTick;
}

void ReanchorStreamClock(StreamClock* clock) { clock->anchored = false; }

// The first frame of all is at its own running time, so that a stream from its start matches
// ravlo-render frame for frame; the first after a flush comes one frame after the last. A running
// time that goes back without a flush (a new segment) is held at the last frame's time.
uint32_t StreamClockTick(StreamClock* clock, long long runningMs, long long frameMs) {
  if (runningMs < 0) runningMs = clock->last < 0 ? 0 : clock->last + frameMs - clock->offset;
  if (!clock->anchored) {
    clock->offset = clock->last < 0 ? 0 : clock->last + frameMs - runningMs;
    clock->anchored = true;
  }
  long long now = runningMs + clock->offset;
  if (now < clock->last) {
    clock->offset += clock->last - now;
    now = clock->last;
  }
  clock->last = now;
  return clock->startTick + static_cast<uint32_t>(static_cast<unsigned long long>(now));
}
