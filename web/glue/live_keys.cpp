// The page's live keys over the core's host interface, with the history that "previous" walks.
#include "web/glue/live_keys.h"

#include "module/host_control.h"

namespace {

// The history of each kind keeps this many scripts; older ones are forgotten.
constexpr int kHistoryLength = 100;

struct KindHistory {
  const Script* shown[kHistoryLength];  // oldest first
  int count;
};

// The module runs up to three particle groups at once.
constexpr int kParticleSlots = 3;

struct LiveState {
  KindHistory history[kScriptKindCount];
  // The particle scripts running after the last frame, and the one of them started last: the
  // name the page shows for particles, which stays when the group ends rather than falling back
  // to an older group's script or to none.
  const Script* particles[kParticleSlots];
  int particleCount;
  const Script* particleStarted;
};
LiveState live{};

KindHistory& HistoryOf(ScriptKind kind) { return live.history[static_cast<int>(kind)]; }

void Remember(KindHistory& h, const Script* script) {
  if (script == nullptr || (h.count > 0 && h.shown[h.count - 1] == script)) return;
  if (h.count == kHistoryLength) {
    for (int i = 1; i < kHistoryLength; ++i) h.shown[i - 1] = h.shown[i];
    --h.count;
  }
  h.shown[h.count++] = script;
}

}  // namespace

void LiveNext(ScriptKind kind) { HostSwitchScript(kind, nullptr, false); }

// Back through the kind's history, leaving out scripts taken out of the choice since. A script
// compiled again under its name is found by the name, so that its newest version comes back.
void LivePrevious(ScriptKind kind) {
  KindHistory& h = HistoryOf(kind);
  if (h.count > 0) --h.count;
  while (h.count > 0 && HostScriptExcluded(kind, h.shown[h.count - 1])) --h.count;
  if (h.count == 0) return;
  const Script* back = h.shown[h.count - 1];
  Script* target = HostFindScript(kind, back->name);
  HostSwitchScript(kind, target != nullptr ? target : const_cast<Script*>(back), false);
}

void LiveLock(ScriptKind kind, bool locked) { HostHoldKind(kind, locked); }

bool LiveLocked(ScriptKind kind) { return HostKindHeld(kind); }

bool LiveUse(ScriptKind kind, Script* compiled, const char* name) {
  const Script* old = HostFindScript(kind, name);
  Script* installed = HostInstallScript(kind, compiled, name);
  if (installed == nullptr) {
    FreeScript(compiled);
    return false;
  }
  // The history and the particle names name the new version where they named the one it
  // replaced, which the module frees once it runs it no more.
  if (old != nullptr) {
    for (KindHistory& h : live.history)
      for (int i = 0; i < h.count; ++i)
        if (h.shown[i] == old) h.shown[i] = installed;
    for (int i = 0; i < live.particleCount; ++i)
      if (live.particles[i] == old) live.particles[i] = installed;
    if (live.particleStarted == old) live.particleStarted = installed;
  }
  HostHoldKind(kind, true);
  HostSwitchScript(kind, installed, true);
  return true;
}

// A script running now that did not run after the last frame was started on this one.
void NoteParticleStarts() {
  const Script* now[kParticleSlots];
  const int count = HostRunningParticleScripts(now, kParticleSlots);
  for (int i = 0; i < count; ++i) {
    bool before = false;
    for (int j = 0; j < live.particleCount; ++j) before = before || live.particles[j] == now[i];
    if (!before) live.particleStarted = now[i];
  }
  for (int i = 0; i < count; ++i) live.particles[i] = now[i];
  live.particleCount = count;
}

void LiveAfterFrame() {
  for (int k = 0; k < kScriptKindCount; ++k) {
    const ScriptKind kind = static_cast<ScriptKind>(k);
    Remember(HistoryOf(kind), HostCurrentScript(kind));
  }
  NoteParticleStarts();
}

const char* LiveScriptName(ScriptKind kind) {
  const Script* s = kind == ScriptKind::Particle ? live.particleStarted : HostCurrentScript(kind);
  return s != nullptr && s->name != nullptr ? s->name : "";
}

int LiveParticlesRunning() { return live.particleCount; }
