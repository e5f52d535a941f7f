// Whether a script, alone in the module, visibly does its part: a move script moves the picture,
// a color script colours it, waveform and particle scripts draw into it. Shared by the tests of
// the shipped scripts and of the examples in the documents.
#pragma once

#include <string>

#include "tests/shipped_scripts/library_scripts.h"
#include "tests/shipped_scripts/solo_run.h"

struct Verdict {
  bool visible;
  std::string detail;
};

// Renders the run until its script has shown its effect, then measures it.
Verdict CheckKind(const ScriptKindInfo& kind, SoloRun& run);
