// How the live keys steer the rotation. A kind with a script asked for ("pinned") has its list
// narrowed to that one script during each frame, so that the module's next pick of the kind can
// only take it; the hold of the kind is ended at once so that the pick comes on this frame. A
// lock pins the kind's current script for as long as it lasts.
#include "web/glue/live_keys.h"

#include <strings.h>

#include "layers/color/palette_schedule.h"
#include "layers/move/move_map.h"
#include "layers/move/move_state.h"
#include "layers/particle/particles.h"
#include "layers/waveform/waveform_schedule.h"
#include "platform/platform.h"

namespace {

struct LiveKind {
  Script* pinned;  // the script the next pick must take; null when the module chooses freely
  bool locked;
  bool cutPending;  // the hold is to end as soon as the fade in progress is over
  bool narrowed;    // the list holds only the pinned script during this frame
  ScriptList saved;
};

struct LiveState {
  LiveKind kinds[kScriptKindCount];
};
LiveState live{};

LiveKind& KindOf(ScriptKind kind) { return live.kinds[static_cast<int>(kind)]; }

// The script the kind shows now, or the one fading in: the one a step goes on from.
Script* ShownScript(ScriptKind kind) {
  switch (kind) {
    case ScriptKind::Move:
      return moveState.maps.build.currentScript;
    case ScriptKind::Color: {
      const PaletteSchedule& p = colorState.schedule;
      return p.fading ? p.next : p.current;
    }
    case ScriptKind::Waveform:
      return waveformSchedule.fading ? waveformSchedule.next : waveformSchedule.current;
    case ScriptKind::Particle:
      for (const ParticleSlot& slot : particleSchedule.slots)
        if (slot.state != kSlotFree && slot.state != kSlotFadingOut) return slot.script;
      return nullptr;
  }
  return nullptr;
}

// The neighbour of a script in the kind's list sorted by name, wrapping at both ends.
Script* Neighbour(ScriptKind kind, Script* from, int step) {
  const ScriptList& list = scriptLists[static_cast<int>(kind)];
  Script* best = nullptr;
  Script* extreme = nullptr;  // the first (step 1) or last (step -1) name, for the wrap
  for (int32_t i = 0; i < list.count; ++i) {
    Script* s = list.scripts[i];
    const int toExtreme = extreme == nullptr ? -1 : strcasecmp(s->name, extreme->name) * step;
    if (toExtreme < 0) extreme = s;
    if (from == nullptr || s == from) continue;
    const int past = strcasecmp(s->name, from->name) * step;
    if (past > 0 && (best == nullptr || strcasecmp(s->name, best->name) * step < 0)) best = s;
  }
  return best != nullptr ? best : extreme;
}

// Ends the kind's present hold now, so that the kind picks again on the coming frame. A move map
// that is being filled starts again with the pinned script. A fade in progress is let finish:
// then nothing changes and the result is false.
bool EndHoldNow(ScriptKind kind) {
  const uint32_t now = PlatformTick();
  LiveKind& k = KindOf(kind);
  switch (kind) {
    case ScriptKind::Move: {
      MoveMaps& maps = moveState.maps;
      if (k.pinned == nullptr) return true;
      if (moveState.schedule.fading) return false;
      maps.build.currentScript = k.pinned;
      maps.build.rowsDone = 0;
      maps.build.resumeColumn = 0;
      BindMoveScript(k.pinned);
      moveState.schedule.holdEnd = now;
      return true;
    }
    case ScriptKind::Color: {
      // The schedule is module-wide state; only its view for tools is const.
      PaletteSchedule& p = colorState.schedule;
      if (p.fading) return false;
      if (p.current != nullptr) p.phaseEnd = now;
      return true;
    }
    case ScriptKind::Waveform:
      if (waveformSchedule.fading) return false;
      if (waveformSchedule.current != nullptr) waveformSchedule.phaseEnd = now;
      return true;
    case ScriptKind::Particle:
      for (ParticleSlot& slot : particleSchedule.slots)
        if (slot.state == kSlotHolding || slot.state == kSlotFadingIn) slot.phaseEnd = now;
      particleSchedule.lastAttempt = now - kParticleAttemptInterval;
      return true;
  }
  return true;
}

void Pin(ScriptKind kind, Script* script) {
  LiveKind& k = KindOf(kind);
  k.pinned = script;
  k.cutPending = !EndHoldNow(kind);
}

}  // namespace

void LiveStep(ScriptKind kind, int step) {
  Script* next = Neighbour(kind, ShownScript(kind), step < 0 ? -1 : 1);
  if (next != nullptr) Pin(kind, next);
}

void LiveLock(ScriptKind kind, bool locked) {
  LiveKind& k = KindOf(kind);
  k.locked = locked;
  k.pinned = locked ? ShownScript(kind) : nullptr;
  k.cutPending = false;
}

bool LiveLocked(ScriptKind kind) { return KindOf(kind).locked; }

// A script of the same name leaves the list for the new one; it is not released, since a fade or
// a particle slot may still run it.
void LiveUse(ScriptKind kind, Script* script) {
  ScriptList& list = scriptLists[static_cast<int>(kind)];
  int32_t at = 0;
  while (at < list.count && strcasecmp(list.scripts[at]->name, script->name) != 0) ++at;
  if (at == kScriptListCapacity) return;
  list.scripts[at] = script;
  if (at == list.count) ++list.count;
  Pin(kind, script);
}

void LiveBeforeFrame() {
  for (int i = 0; i < kScriptKindCount; ++i) {
    LiveKind& k = live.kinds[i];
    if (k.pinned == nullptr) continue;
    if (k.cutPending) k.cutPending = !EndHoldNow(static_cast<ScriptKind>(i));
    k.saved = scriptLists[i];
    scriptLists[i].scripts[0] = k.pinned;
    scriptLists[i].count = 1;
    k.narrowed = true;
  }
}

// Once the kind shows the pinned script, an unlocked kind chooses freely again.
void LiveAfterFrame() {
  for (int i = 0; i < kScriptKindCount; ++i) {
    LiveKind& k = live.kinds[i];
    if (!k.narrowed) continue;
    scriptLists[i] = k.saved;
    k.narrowed = false;
    if (!k.locked && ShownScript(static_cast<ScriptKind>(i)) == k.pinned) {
      k.pinned = nullptr;
      k.cutPending = false;
    }
  }
}

const char* LiveScriptName(ScriptKind kind) {
  Script* s = ShownScript(kind);
  if (s == nullptr || s->name == nullptr) return "";
  return s->name;
}
