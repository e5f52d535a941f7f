// The flash guard of the live hosts: it watches the frames as they are shown and, only when the
// next frame would break the flash rule (see flash_measure.h), blends that frame toward the frame
// shown before it, just far enough that it makes no transition. Every other frame passes byte for
// byte. The guard keeps a copy of the shown frame only while one more transition within the
// current second would be one too many, so that a picture within the rule costs no more than
// the measure itself.
#pragma once

#include <cstdint>
#include <vector>

#include "host/common/flash_measure.h"

// The strict guard, for viewers who ask for reduced motion: at most one flash a second, and no
// frame may change a quarter of the picture by a luminance step at once (no hard cuts).
constexpr int kStrictFlashesPerSecond = 1;
// The blend toward the shown frame is found in steps of 1/kGuardBlendSteps.
constexpr int kGuardBlendSteps = 256;

struct FlashGuard {
  bool on = true;
  bool strict = false;
  FlashMeasure measure;
  FlashSamples shown;              // the sample values of the frame shown last
  FlashSamples candidate;          // those of the frame being judged
  std::vector<uint32_t> previous;  // the frame shown last, width x height, while it is kept
  bool havePrevious = false;
  long long softened = 0;  // frames changed so far
};

// Sets the guard up for frames of this size, keeping on and strict. Allocates; GuardFlashFrame
// allocates only when the frame size changes.
void ResetFlashGuard(FlashGuard* guard, int width, int height);

// Guards one frame about to be shown at time `seconds`: changes it in place when it would break
// the rule and returns whether it did. Nothing changes when the guard is off.
bool GuardFlashFrame(FlashGuard* guard, uint32_t* frame, int width, int height, int pitch,
                     double seconds);

// The settings key of the live hosts that turns the guard off, in the section of the host's own
// keys of the settings file; "True" (the default) or "False".
extern const char kFlashGuardSection[];
extern const char kFlashGuardKey[];

// Reads the key from a settings file: false only when it says so.
bool FlashGuardSetting(const char* settingsPath);
