// "rembic check --probe" on flashing: the module runs the script alone (with its built-in scripts
// for the other kinds) for a few seconds of a synthetic beat, and the frames are measured against
// the rule for viewers sensitive to flashing: at most three general and three red flashes in any
// one second (see host/common/flash_measure.h).
#pragma once

#include <string>
#include <vector>

#include "host/rembic/check_kinds.h"
#include "host/rembic/check_warnings.h"

// A warning at `line` naming the worst second when the script's frames break the rule; none when
// they keep it, or when the module cannot be run here (no temporary folder).
std::vector<CheckWarning> FlashWarnings(const std::string& text, const CheckKind& kind, int line);
