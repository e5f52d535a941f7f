// What the palette and waveform schedules share: the five fields of a rotation of scripts that
// holds one script, then fades to the next, and the weight of such a fade.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "script/script.h"

// All zero at load.
struct ScriptSchedule {
  Script* current;      // the script in use (the outgoing one during a fade); null before the first
  Script* next;         // the incoming script of a fade; afterwards equal to current
  int32_t fading;       // 1 during a fade
  uint32_t phaseStart;  // tick at which the present hold or fade began
  uint32_t phaseEnd;    // tick at which it ends
};

// The incoming script's share of the fade at tick now, 0 at its start rising to 256. A fade of no
// length (the settings not yet read) is over at once: the whole weight goes to the incoming
// script. A clock that ran backwards or far ahead is held to the range, so that the two weights
// always add up to 256 and stay in 0..256.
inline int32_t FadeWeight(const ScriptSchedule& s, uint32_t now) {
  const int64_t length = TickDifference(s.phaseEnd, s.phaseStart);
  if (length <= 0) return 256;
  const int64_t elapsed = TickDifference(now, s.phaseStart);
  const int64_t w = elapsed * 256 / length;
  return w < 0 ? 0 : (w > 256 ? 256 : static_cast<int32_t>(w));
}
