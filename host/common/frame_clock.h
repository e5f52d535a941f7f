// The offline clock: StartModule runs at tick T, then ReadSettings, then frame k (counting from 0)
// renders at tick T + k * 1000 / fps in integer arithmetic, wrapping at 2^32 like the module's own
// millisecond tick; the tick stays put during a frame.
#pragma once

#include <cstdint>

inline uint32_t FrameTick(uint32_t startTick, long long frame, int fps) {
  unsigned long long elapsed =
      static_cast<unsigned long long>(frame) * 1000u / static_cast<unsigned>(fps);
  return startTick + static_cast<uint32_t>(elapsed);
}
