// The module's millisecond clock in a pipeline: the start tick plus the running time of the frame
// being made, as ravlo-render's virtual clock is the start tick plus the frame's time. A flushing
// seek starts the running time afresh; the module's clock goes on from where it was instead, one
// frame on, because its hold and fade times must never see time run backwards.
#pragma once

#include <cstdint>

struct StreamClock {
  uint32_t startTick = 0;
  bool anchored = false;  // false until the first frame, and after a flush
  long long offset = 0;   // milliseconds added to the running time
  long long last = -1;    // the module's milliseconds since the start at the last frame
};

void ResetStreamClock(StreamClock* clock, uint32_t startTick);
// The next frame's running time starts afresh (a flush).
void ReanchorStreamClock(StreamClock* clock);
// The tick of a frame at runningMs milliseconds of running time (negative: not known, as for a
// stream without timestamps), frameMs after the frame before it.
uint32_t StreamClockTick(StreamClock* clock, long long runningMs, long long frameMs);
