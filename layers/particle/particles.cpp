// The particle slots: a start attempt at most once a second, then each started slot fades its
// script in, holds it and fades it out over jittered times.
#include "layers/particle/particles.h"

#include "layers/particle/particle_script.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/random.h"
#include "module/settings.h"
#include "platform/platform.h"

ParticleSchedule particleSchedule{};

namespace {

// The generator's values 0..32767 mapped to 0 up to but excluding 1.
constexpr int32_t kChanceModulus = 32767;

// The first attempt comes on the first frame; after that one waits more than the interval.
// Ticks are compared by their signed difference, so the wrap of the tick count stops nothing.
bool AttemptDue(const ParticleSchedule& s, uint32_t now) {
  if (s.activeCount >= kParticleSlotCount) return false;
  return !s.attempted || TickDifference(now, s.lastAttempt) > kParticleAttemptInterval;
}

bool RunsElsewhere(const ParticleSchedule& s, const Script* script) {
  for (const ParticleSlot& slot : s.slots)
    if (slot.state > kSlotFree && slot.script == script) return true;
  return false;
}

// A start attempt: the random test, the first free slot, the pick, the one-script-one-slot rule,
// and the start of the fade-in.
void AttemptStart(ParticleSchedule& s, uint32_t now) {
  const int32_t r = NextRandom();
  const double u = (r % kChanceModulus) / static_cast<double>(kChanceModulus);
  s.lastAttempt = now;
  s.attempted = 1;
  if (!(u < settings.particleChance)) return;
  ParticleSlot* slot = nullptr;
  for (ParticleSlot& candidate : s.slots)
    if (candidate.state == kSlotFree) {
      slot = &candidate;
      break;
    }
  if (slot == nullptr) return;
  slot->script = PickScript(ScriptKind::Particle);
  if (slot->script == nullptr || RunsElsewhere(s, slot->script)) return;
  BindParticleScript(slot->script);
  slot->state = kSlotFadingIn;
  slot->phaseStart = now;
  slot->phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.particleFade));
  s.activeCount += 1;
}

// A slot's next phase, on the first frame strictly after the phase end. Returns false when the
// slot has just become free and draws nothing in this frame.
bool AdvanceSlot(ParticleSchedule& s, ParticleSlot& slot, uint32_t now) {
  if (TickDifference(now, slot.phaseEnd) <= 0) return true;
  slot.state += 1;
  if (slot.state > kSlotFadingOut) {
    slot.state = kSlotFree;
    s.activeCount -= 1;
    return false;
  }
  slot.phaseStart = now;
  const int32_t tenths = slot.state == kSlotHolding ? settings.particleHold : settings.particleFade;
  slot.phaseEnd = now + static_cast<uint32_t>(JitteredDuration(tenths));
  return true;
}

}  // namespace

// A phase of no length (the settings not yet read) counts as complete: fully faded in, or fully
// faded out. A factor that is not a number counts as 0.
double SlotFadeFactor(const ParticleSlot& slot, uint32_t now) {
  const double length = TickDifference(slot.phaseEnd, slot.phaseStart);
  double f = 0;
  if (slot.state == kSlotFadingIn)
    f = length > 0 ? TickDifference(slot.phaseEnd, now) / length : 0;
  else if (slot.state == kSlotFadingOut)
    f = length > 0 ? TickDifference(now, slot.phaseStart) / length : 1;
  if (!(f > 0)) return 0;
  return f > 1 ? 1 : f;
}

void StepParticles() {
  ParticleSchedule& s = particleSchedule;
  const uint32_t now = PlatformTick();
  if (AttemptDue(s, now)) AttemptStart(s, now);
  for (ParticleSlot& slot : s.slots) {
    if (slot.state == kSlotFree) continue;
    if (!AdvanceSlot(s, slot, now)) continue;
    RunParticleScript(slot.script, frameGeometry.width, frameGeometry.visibleHeight,
                      SlotFadeFactor(slot, now));
  }
}

void ResetParticleState() { particleSchedule = ParticleSchedule{}; }
