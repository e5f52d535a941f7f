// Hold and fade times, jittered by the module's random generator (platform/random.h).
#pragma once

#include <cstdint>

#include "platform/random.h"

// A hold or fade time of s tenths of a second, jittered to 50..149 % of the setting, in ms:
// s * 100 * (r mod 100 + 50) / 100, left to right in signed 32-bit integers.
int32_t JitteredDuration(int32_t tenths);
