// The host interface: switching, holding and leaving out scripts at a host's request. Each switch
// works on the schedules' own records in the way their own phase changes do, so that the frame
// after the call simply goes on from the new state.
#include "module/host_control.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "layers/color/color_script.h"
#include "layers/color/palette_schedule.h"
#include "layers/move/move_schedule.h"
#include "layers/move/move_state.h"
#include "layers/particle/particle_script.h"
#include "layers/particle/particles.h"
#include "layers/waveform/waveform_schedule.h"
#include "layers/waveform/waveform_script.h"
#include "library/script_library.h"
#include "module/intensity_buffers.h"
#include "module/random.h"
#include "module/settings.h"
#include "platform/platform.h"
#include "script/work_budget.h"

namespace {

// Scripts that HostInstallScript replaced and that something still refers to: a fade in
// progress, a particle slot, a schedule, or the script-name display. Each is freed, code pages and
// all, at the first install or switch after nothing does any more. The list itself is never
// destroyed, like everything the module allocates: a list freed at exit would leave the scripts
// it held pointed to by nothing.
std::vector<Script*>& replacedScripts = *new std::vector<Script*>;

int KindIndex(ScriptKind kind) { return static_cast<int>(kind); }

bool ScheduleUses(const ScriptSchedule& s, const Script* script) {
  return s.current == script || s.next == script;
}

// Whether a layer, a schedule or the host's choice still refers to the script. The move map in
// front keeps only the name of the script that filled it, for the display.
bool ScriptStillUsed(const Script* script) {
  if (moveState.maps.build.currentScript == script || scriptState.work.script == script)
    return true;
  if (ScheduleUses(colorState.schedule, script) || ScheduleUses(waveformSchedule, script))
    return true;
  for (const ParticleSlot& slot : particleSchedule.slots)
    if (slot.state != kSlotFree && slot.script == script) return true;
  for (int k = 0; k < kScriptKindCount; ++k) {
    if (hostChoice.heldScript[k] == script || hostChoice.firstPick[k] == script) return true;
    if (script->name != nullptr && DisplayName(static_cast<ScriptKind>(k)) == script->name)
      return true;
  }
  return false;
}

void FreeReplacedScript(Script* script) {
  std::free(const_cast<char*>(script->name));
  script->name = nullptr;
  FreeScript(script);
}

// Frees the replaced scripts that nothing refers to any more.
void ReleaseUnusedScripts() {
  size_t kept = 0;
  for (Script* s : replacedScripts) {
    if (ScriptStillUsed(s))
      replacedScripts[kept++] = s;
    else
      FreeReplacedScript(s);
  }
  replacedScripts.resize(kept);
}

// The module's own pick of a script other than the current one, as if the kind were not held:
// a switch asked for must move on, on a held kind too.
Script* PickAnother(ScriptKind kind) {
  int32_t& held = hostChoice.held[KindIndex(kind)];
  const int32_t wasHeld = held;
  const Script* current = HostCurrentScript(kind);
  const bool leaveOut = current != nullptr && !HostScriptExcluded(kind, current);
  held = 0;
  if (leaveOut) HostExcludeScript(kind, current, true);
  Script* s = PickScript(kind);
  if (leaveOut) HostExcludeScript(kind, current, false);
  held = wasHeld;
  return s;
}

// The script whose map is in front: the one whose name the move display shows.
Script* FrontMoveScript() {
  if (DisplayName(ScriptKind::Move) == nullptr) return nullptr;
  const ScriptList& list = scriptLists[KindIndex(ScriptKind::Move)];
  for (int32_t i = 0; i < list.count; ++i)
    if (list.scripts[i]->name == DisplayName(ScriptKind::Move)) return list.scripts[i];
  return HostFindScript(ScriptKind::Move, DisplayName(ScriptKind::Move));
}

// A move fade in progress ends at once: the incoming map is taken into use as at the fade's end.
void FinishMoveFadeNow() {
  MoveSchedule& s = moveState.schedule;
  if (!s.fading) return;
  SwapMoveMaps();
  s.fading = 0;
  if (moveState.maps.build.currentScript != nullptr)
    SetDisplayName(ScriptKind::Move, moveState.maps.build.currentScript->name);
}

// The move script is switched by filling the back map with the new script and letting the fade
// start as soon as that map is complete; the picture keeps moving meanwhile, and a cut is a fade
// of no length.
bool SwitchMove(Script* to, bool cut) {
  MoveSchedule& s = moveState.schedule;
  MapBuildState& build = moveState.maps.build;
  // Before the first frame the maps do not exist yet, and making them picks the first script.
  if (moveState.maps.front == nullptr) hostChoice.firstPick[KindIndex(ScriptKind::Move)] = to;
  FinishMoveFadeNow();
  if (to != build.currentScript) {
    build.currentScript = to;
    BindMoveScript(to);
    build.rowsDone = 0;
    build.resumeColumn = 0;
    build.lastRow = -1;
  }
  if (!s.ready) return true;  // the first map: the splash keeps its time
  s.holdEnd = PlatformTick();
  if (cut) s.fadeLength = 0;
  hostChoice.switchPending[KindIndex(ScriptKind::Move)] = 1;
  return true;
}

// A color switch ends a fade in progress and starts a new one from the palette shown now.
bool SwitchColor(Script* to, bool cut) {
  PaletteSchedule& p = colorState.schedule;
  if (p.current == nullptr) {
    hostChoice.firstPick[KindIndex(ScriptKind::Color)] = to;
    return true;
  }
  if (p.fading) {
    p.current = p.next;
    p.fading = 0;
    SetDisplayName(ScriptKind::Color, p.current->name);
  }
  if (to == p.current) return true;
  const uint32_t now = PlatformTick();
  colorState.outgoing = currentPalette;
  BindColorScript(to);
  p.phaseStart = now;
  if (cut) {
    p.current = to;
    SetDisplayName(ScriptKind::Color, to->name);
    p.phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.colorHold));
    return true;
  }
  p.next = to;
  p.fading = 1;
  p.phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.colorFade));
  return true;
}

bool SwitchWaveform(Script* to, bool cut) {
  WaveformSchedule& s = waveformSchedule;
  if (s.current == nullptr) {
    hostChoice.firstPick[KindIndex(ScriptKind::Waveform)] = to;
    return true;
  }
  if (s.fading) {
    s.current = s.next;
    s.fading = 0;
    SetDisplayName(ScriptKind::Waveform, s.current->name);
  }
  if (to == s.current) return true;
  const uint32_t now = PlatformTick();
  BindWaveformScript(to);
  s.next = to;
  s.phaseStart = now;
  if (cut) {
    s.current = to;
    SetDisplayName(ScriptKind::Waveform, to->name);
    s.phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.waveHold));
    return true;
  }
  s.fading = 1;
  s.phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.waveFade));
  return true;
}

// A particle script starts in a free slot, or in the slot that started longest ago; a cut first
// empties every slot.
bool SwitchParticle(Script* to, bool cut) {
  ParticleSchedule& s = particleSchedule;
  ParticleSlot* slot = nullptr;
  for (ParticleSlot& candidate : s.slots) {
    if (cut)
      candidate.state = kSlotFree;
    else if (candidate.state != kSlotFree && candidate.script == to)
      return true;  // runs already
  }
  if (cut) s.activeCount = 0;
  for (ParticleSlot& candidate : s.slots)
    if (slot == nullptr && candidate.state == kSlotFree) slot = &candidate;
  for (ParticleSlot& candidate : s.slots)
    if (slot == nullptr || (slot->state != kSlotFree &&
                            static_cast<int32_t>(candidate.phaseStart - slot->phaseStart) < 0))
      slot = &candidate;
  if (slot->state == kSlotFree) s.activeCount += 1;
  const uint32_t now = PlatformTick();
  BindParticleScript(to);
  slot->script = to;
  slot->state = kSlotFadingIn;
  slot->phaseStart = now;
  slot->phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.particleFade));
  return true;
}

}  // namespace

namespace {

// What a host is shown of a script: a replaced one, which may still run in a fade or a slot, as
// the library's script of its name, so that no pointer a host keeps outlives the script.
const Script* Shown(ScriptKind kind, const Script* script) {
  for (const Script* replaced : replacedScripts) {
    if (replaced != script) continue;
    const Script* current = HostFindScript(kind, script->name);
    return current != nullptr ? current : script;
  }
  return script;
}

const Script* CurrentScriptOf(ScriptKind kind) {
  switch (kind) {
    case ScriptKind::Move:
      return moveState.schedule.fading ? moveState.maps.build.currentScript : FrontMoveScript();
    case ScriptKind::Color: {
      const PaletteSchedule& p = colorState.schedule;
      return p.fading ? p.next : p.current;
    }
    case ScriptKind::Waveform:
      return waveformSchedule.fading ? waveformSchedule.next : waveformSchedule.current;
    case ScriptKind::Particle: {
      const ParticleSlot* latest = nullptr;
      for (const ParticleSlot& slot : particleSchedule.slots)
        if (slot.state != kSlotFree &&
            (latest == nullptr || static_cast<int32_t>(slot.phaseStart - latest->phaseStart) >= 0))
          latest = &slot;
      return latest != nullptr ? latest->script : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

const Script* HostCurrentScript(ScriptKind kind) { return Shown(kind, CurrentScriptOf(kind)); }

int HostRunningParticleScripts(const Script* scripts[], int capacity) {
  int n = 0;
  for (const ParticleSlot& slot : particleSchedule.slots)
    if (slot.state != kSlotFree && n < capacity)
      scripts[n++] = Shown(ScriptKind::Particle, slot.script);
  return n;
}

int HostMoveSwitchProgress() {
  if (!hostChoice.switchPending[KindIndex(ScriptKind::Move)]) return -1;
  const MoveMaps& m = moveState.maps;
  if (m.mapHeight <= 0) return 100;
  return static_cast<int>(static_cast<int64_t>(m.build.rowsDone) * 100 / m.mapHeight);
}

bool HostSwitchScript(ScriptKind kind, Script* to, bool cut) {
  ReleaseUnusedScripts();
  if (to == nullptr) to = PickAnother(kind);
  if (to == nullptr) return false;
  bool switched = false;
  switch (kind) {
    case ScriptKind::Move:
      switched = SwitchMove(to, cut);
      break;
    case ScriptKind::Color:
      switched = SwitchColor(to, cut);
      break;
    case ScriptKind::Waveform:
      switched = SwitchWaveform(to, cut);
      break;
    case ScriptKind::Particle:
      switched = SwitchParticle(to, cut);
      break;
  }
  if (switched && hostChoice.held[KindIndex(kind)]) hostChoice.heldScript[KindIndex(kind)] = to;
  return switched;
}

void HostHoldKind(ScriptKind kind, bool hold) {
  const int k = KindIndex(kind);
  hostChoice.held[k] = hold ? 1 : 0;
  hostChoice.heldScript[k] = hold ? const_cast<Script*>(HostCurrentScript(kind)) : nullptr;
  if (!hold) hostChoice.switchPending[k] = 0;
}

bool HostScriptRetired(const Script* script) { return script != nullptr && ScriptRetired(script); }

bool HostKindHeld(ScriptKind kind) { return hostChoice.held[KindIndex(kind)] != 0; }

void HostExcludeScript(ScriptKind kind, const Script* script, bool excluded) {
  const int k = KindIndex(kind);
  int32_t& count = hostChoice.excludedCount[k];
  const Script** list = hostChoice.excluded[k];
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] != script) continue;
    if (!excluded) list[i] = list[--count];
    return;
  }
  if (excluded && script != nullptr && count < kScriptListCapacity) list[count++] = script;
}

bool HostScriptExcluded(ScriptKind kind, const Script* script) {
  const int k = KindIndex(kind);
  for (int32_t i = 0; i < hostChoice.excludedCount[k]; ++i)
    if (hostChoice.excluded[k][i] == script) return true;
  return false;
}

Script* HostFindScript(ScriptKind kind, const char* name) {
  if (name == nullptr) return nullptr;
  const ScriptList& list = scriptLists[KindIndex(kind)];
  for (int32_t i = 0; i < list.count; ++i)
    if (list.scripts[i]->name != nullptr && std::strcmp(list.scripts[i]->name, name) == 0)
      return list.scripts[i];
  return nullptr;
}

int HostScriptCount(ScriptKind kind) { return scriptLists[KindIndex(kind)].count; }

Script* HostScriptAt(ScriptKind kind, int index) {
  const ScriptList& list = scriptLists[KindIndex(kind)];
  return index >= 0 && index < list.count ? list.scripts[index] : nullptr;
}

Script* HostInstallScript(ScriptKind kind, Script* compiled, const char* name) {
  ScriptList& list = scriptLists[KindIndex(kind)];
  char* copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
  if (copy == nullptr) return nullptr;
  std::strcpy(copy, name);
  Script* old = HostFindScript(kind, name);
  int32_t at = list.count;
  for (int32_t i = 0; i < list.count; ++i)
    if (list.scripts[i] == old) at = i;
  if (at == kScriptListCapacity) {
    std::free(copy);
    return nullptr;
  }
  compiled->name = copy;
  list.scripts[at] = compiled;
  if (at == list.count) ++list.count;
  if (old != nullptr) {
    replacedScripts.push_back(old);
    hostChoice.releaseReplaced = ResetHostControl;
    // What was asked of the old script holds for its new version.
    for (int k = 0; k < kScriptKindCount; ++k) {
      if (hostChoice.heldScript[k] == old) hostChoice.heldScript[k] = compiled;
      for (int32_t i = 0; i < hostChoice.excludedCount[k]; ++i)
        if (hostChoice.excluded[k][i] == old) hostChoice.excluded[k][i] = compiled;
    }
  }
  ReleaseUnusedScripts();
  return compiled;
}

void ResetHostControl() {
  for (Script* s : replacedScripts) FreeReplacedScript(s);
  replacedScripts.clear();
}
