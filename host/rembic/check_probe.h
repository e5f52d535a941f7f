// "rembic check --probe": runs a script of a known kind briefly, as the module would (each frame
// within the module's work budget), over a small grid of pixels, palette entries, steps or
// particles and a few frames of a synthetic beat, and
// warns about results the module reads that are never usable: NaN or infinite everywhere, or
// outside the range that shows anything everywhere. Runtime errors are reported too.
#pragma once

#include <vector>

#include "host/rembic/check_kinds.h"
#include "host/rembic/check_warnings.h"
#include "script/script.h"

// The script is bound and run; it is of no further use afterwards.
std::vector<CheckWarning> ProbeScript(Script* script, const CheckKind& kind);

// The line of the block the module runs for every pixel, entry, step or particle (1 without it):
// where the probe's warnings point.
int MainBlockLine(const Script* script, const CheckKind& kind);
