// The script library: every compiled script of the four kinds, the built-in fallbacks, and the
// biased choice of the next script.
#pragma once

#include <cstdint>

#include "script/script.h"

enum class ScriptKind : int32_t { Move = 0, Color = 1, Waveform = 2, Particle = 3 };
constexpr int kScriptKindCount = 4;
constexpr int kScriptListCapacity = 1024;

struct ScriptList {
  Script* scripts[kScriptListCapacity];
  int32_t count;
};
extern ScriptList scriptLists[kScriptKindCount];

// What a host has asked of the choice of scripts (module/host_control.h sets it; the module on
// its own never does, so for a plain host every field stays as at load and the choice is the
// module's alone). A held kind keeps its script: its schedule starts no new hold or fade, and its
// picks give the held script. An excluded script is never picked while any script of its kind
// is not excluded.
struct HostChoice {
  int32_t held[kScriptKindCount];
  Script* heldScript[kScriptKindCount];
  int32_t switchPending[kScriptKindCount];  // a switch asked for while held goes ahead once
  Script* firstPick[kScriptKindCount];  // asked for before the kind's first frame: its first pick
  const Script* excluded[kScriptKindCount][kScriptListCapacity];
  int32_t excludedCount[kScriptKindCount];
  // Set by a host that replaced scripts, so that ResetLibraryState can give those back without
  // the module itself depending on the host interface.
  void (*releaseReplaced)();
};
extern HostChoice hostChoice;

void LoadScriptLibrary();
void ScanScriptFolder(const char* folder, const char* pattern, ScriptList& list);
Script* PickScript(ScriptKind kind);
int32_t BiasedIndex(int32_t n);

// The name a kind's built-in script carries ("built-in.rms" and so on); null for Particle, which
// has no built-in script.
const char* BuiltinScriptName(ScriptKind kind);
// The text of a kind's built-in script; null for Particle.
const char* BuiltinScriptText(ScriptKind kind);

// The name of each kind's script in use, as the script-name display shows it: set by the kind's
// layer whenever it takes a script into use (or its reset clears it), read by the display. Null
// before the first pick.
const char* DisplayName(ScriptKind kind);
void SetDisplayName(ScriptKind kind, const char* name);

void ResetLibraryState();
