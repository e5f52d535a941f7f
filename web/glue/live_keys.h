// The live keys of the page: the next or previous script of a kind, a lock that keeps a kind on
// its script, and a script the editor hands in. The module rotates its scripts by itself; these
// steer its choice from outside by what the choice reads (the kind's list) and by ending the
// current hold, so the module's own code runs unchanged.
#pragma once

#include "library/script_library.h"
#include "script/script.h"

// Steps to the script after (step 1) or before (step -1) the kind's current one, in name order.
void LiveStep(ScriptKind kind, int step);
// A locked kind stays with the script it shows now until it is unlocked.
void LiveLock(ScriptKind kind, bool locked);
bool LiveLocked(ScriptKind kind);
// Takes the script into use now; the kind's list owns it from then on, in place of a script of
// the same name. A full list leaves the script out.
void LiveUse(ScriptKind kind, Script* script);

// Around every RenderFrame: the kind's list is narrowed to the script asked for while it is due,
// and put back afterwards.
void LiveBeforeFrame();
void LiveAfterFrame();

// The name of the kind's script in use, or of the one fading in; "" when there is none.
const char* LiveScriptName(ScriptKind kind);
