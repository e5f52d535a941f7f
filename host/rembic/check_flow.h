// The checker's warnings about the order in which a script's values are stored and read, found
// in the compiled script walked in the order the module evaluates it: init first, then the
// once-a-frame blocks, then the kind's main block, each from its first operand to its last.
#pragma once

#include <vector>

#include "host/rembic/check_kinds.h"
#include "host/rembic/check_warnings.h"
#include "script/script.h"

// A variable read before any block has set it (0 the first time, or in init always); a value
// stored and stored again before anything read it; a flag the module reads only after init set
// in another block; in a color script, "$value" compared with a value no palette entry has.
// kind and names may be null: then only what holds in any script is checked.
std::vector<CheckWarning> FlowWarnings(const Script* script, const CheckKind* kind,
                                       const KindNames* names);
