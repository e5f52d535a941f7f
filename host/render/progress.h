// The progress bar on standard error: frames done, speed and time left. It draws only when
// standard error is a terminal.
#pragma once

#include <chrono>

struct ProgressBar {
  bool enabled;
  long long total;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDrawn;
  bool drawn;
};

void StartProgress(ProgressBar* bar, long long total, const char* what);
void ShowProgress(ProgressBar* bar, long long done);
void EndProgress(ProgressBar* bar);
