// The probe's watch on the audio readers (lspect, rspect, lwave, rwave): each call's position is
// noted as the script runs, so that a position outside 0..1 (an index 0..255 given where a
// fraction is read) is named at its line. The compiled calls are pointed at a watching handler
// for the probe; the script is of no further use afterwards.
#pragma once

#include <vector>

#include "host/rembic/check_warnings.h"
#include "script/script.h"

struct ReaderUse {
  const char* name;  // the built-in's name as the table spells it
  int line;
  int calls = 0;
  int outside = 0;  // positions outside 0..1
};

struct AudioReaders {
  std::vector<ReaderUse> uses;
};

// Points every audio reader call of the script at the watching handler; uses is filled as the
// script runs, until StopWatchingAudioReaders.
void WatchAudioReaders(Script* script, AudioReaders& readers);
void StopWatchingAudioReaders();

// A warning for each reader call whose position was outside 0..1 at most of its calls.
std::vector<CheckWarning> ReaderWarnings(const AudioReaders& readers);
