// ravlo-render --flashes: the flash measure over a render, printing each stretch of seconds that
// breaks the flash rule as it ends and, at the end, the worst second of each kind.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/common/flash_measure.h"

struct FlashReport {
  FlashMeasure measure;
  FILE* out = nullptr;
  bool inStretch = false;  // the seconds ending at the last frames broke the rule
  double stretchFrom = 0;  // the end of the first breaking second of the stretch
  double stretchTo = 0;
  double stretchWorst[kFlashKinds] = {0, 0};
  double stretchWorstEnd = 0;
  int stretches = 0;
  bool failed = false;  // a line could not be written
};

void StartFlashReport(FlashReport* report, int width, int height, FILE* out);
void ReportFlashFrame(FlashReport* report, const uint32_t* frame, int pitch, double seconds);
// Prints the last stretch and the summary line; false when the output failed.
bool FinishFlashReport(FlashReport* report);

// Reads the summary line of a report back: the worst flashes a second, general and red; false
// when the text holds none.
bool ReadFlashSummary(const char* line, double* general, double* red);
