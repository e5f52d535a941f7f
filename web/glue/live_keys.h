// The live keys of the page, on the core's host interface (module/host_control.h) as ravlo-play
// has them: the next script of a kind (the module's own pick), the previous one (back through the
// scripts the kind has shown), a lock that keeps a kind on its script, and the editor's script.
#pragma once

#include "library/script_library.h"
#include "script/script.h"

void LiveNext(ScriptKind kind);
void LivePrevious(ScriptKind kind);
void LiveLock(ScriptKind kind, bool locked);
bool LiveLocked(ScriptKind kind);
// Takes a freshly compiled script into the library under its name and into use at once; the kind
// is locked on it while its author works on it. False when the library has no room for it (the
// script is released then).
bool LiveUse(ScriptKind kind, Script* compiled, const char* name);

// After every frame: the history of what each kind shows.
void LiveAfterFrame();

// The name of the kind's script in use, or of the one fading in; for particles the script started
// last, which stays named after its group ended; "" when there is none (yet).
const char* LiveScriptName(ScriptKind kind);
// How many particle groups ran on the last frame.
int LiveParticlesRunning();
