// The particle step of a frame: up to three particle scripts started by chance.
#pragma once

#include <cstdint>

#include "script/script.h"

// Step 7 of a frame, after the waveforms.
void StepParticles();

constexpr int kParticleSlotCount = 3;
// At most one start attempt in any this many milliseconds.
constexpr int32_t kParticleAttemptInterval = 1000;

enum ParticleSlotState : int32_t {
  kSlotFree = 0,
  kSlotFadingIn = 1,
  kSlotHolding = 2,
  kSlotFadingOut = 3,
};

struct ParticleSlot {
  Script* script;  // left set when the slot becomes free
  int32_t state;   // a ParticleSlotState
  uint32_t phaseStart;
  uint32_t phaseEnd;
};

// The three slots; all zero at load.
struct ParticleSchedule {
  ParticleSlot slots[kParticleSlotCount];
  int32_t activeCount;   // slots whose state is not free
  uint32_t lastAttempt;  // tick of the last start attempt
  int32_t attempted;     // set once the first attempt has been made
};
extern ParticleSchedule particleSchedule;

// The fade factor of a slot at tick now: falling from 1 to 0 while fading in, 0 while holding,
// rising from 0 to 1 while fading out; always within 0..1.
double SlotFadeFactor(const ParticleSlot& slot, uint32_t now);

void ResetParticleState();
