// The host interface of the core: what a live host (ravlo-play) may ask of the running module
// beyond its seven entry points. Host tools that link the core use it; the module file (the DLL)
// never calls it, so the module's frames, settings and entry points are the same with or without
// it. Every call is made between frames, on the host's one thread, after StartModule.
#pragma once

#include <cstdint>

#include "library/script_library.h"

// The script a kind shows now: during a fade the incoming one; for particles the one started
// last of those still running. Null when there is none (yet).
const Script* HostCurrentScript(ScriptKind kind);
// The particle scripts running now, up to the three slots; returns how many were written.
int HostRunningParticleScripts(const Script* scripts[], int capacity);
// The move map of the script being switched to, in percent, while a move switch waits for it;
// -1 when no move switch is waiting.
int HostMoveSwitchProgress();

// Starts the change of a kind's script now, to the given script (null: the module's own pick of
// the next one). With cut the new script comes at once without a fade (for moves: as soon as its
// map is filled, which the module does in slices over the next frames). A held kind stays held,
// on its new script. Before a kind's first frame the script becomes its first pick. False when the
// kind has no script to change to. The new script's "init" runs here and may read the audio of the
// last frame, so a host that calls this between frames keeps that frame's AudioFrame alive.
bool HostSwitchScript(ScriptKind kind, Script* to, bool cut);

// Whether the module took the script out of the rotation for running out of work on several
// frames in a row (script/work_budget.h); it is neither run nor picked again.
bool HostScriptRetired(const Script* script);

// Holds a kind on its current script (true) or lets its schedule run again (false).
void HostHoldKind(ScriptKind kind, bool hold);
bool HostKindHeld(ScriptKind kind);

// Leaves a script out of (or takes it back into) the choice of its kind. A kind whose every
// script is left out picks from all of them.
void HostExcludeScript(ScriptKind kind, const Script* script, bool excluded);
bool HostScriptExcluded(ScriptKind kind, const Script* script);

// The library's script of that kind and name (compared exactly, as the listing gave it), or null.
Script* HostFindScript(ScriptKind kind, const char* name);
// The kind's scripts in the library's present order (which the choice reorders).
int HostScriptCount(ScriptKind kind);
Script* HostScriptAt(ScriptKind kind, int index);

// Takes a freshly compiled script into the library under the name (replacing the script of that
// name, or added when there is none and the list has room) and returns it; null when the list
// is full. A replaced script stays alive while a fade, a particle slot, a schedule or the name
// display still refers to it, and is freed at the first install or switch after that; the host is
// never shown it (HostCurrentScript and HostRunningParticleScripts give the new version), so a
// host that keeps scripts puts the new version in place of the old one it kept, at the install.
Script* HostInstallScript(ScriptKind kind, Script* compiled, const char* name);

// Gives back the replaced scripts; ResetLibraryState calls it (through hostChoice) once a script
// was installed.
void ResetHostControl();
