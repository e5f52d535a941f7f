// The lines of --flashes. A breaking stretch is a run of frames whose second, the one that ends
// with the frame, holds more than the rule allows; it is printed with its worst second.
#include "host/render/flash_report.h"

#include <algorithm>
#include <cstring>

namespace {

// The second that ends at `end`, as the report writes it.
void PrintSecond(FILE* out, double end) {
  // The first frames have less than a second behind them: an end of 0.40 gives 0.00-0.40 s, not a
  // negative start.
  std::fprintf(out, "%.2f-%.2f s", std::max(0.0, end - 1), end);
}

void Write(FlashReport* r, int written) {
  if (written < 0) r->failed = true;
}

// Does nothing when no stretch is open, so it can be called on each frame that keeps the rule and
// once more at the end. stretchFrom is the end of the first breaking second, hence the minus 1:
// breaking frames from 3.50 to 5.00 print as 2.50 to 5.00.
void CloseStretch(FlashReport* r) {
  if (!r->inStretch) return;
  r->inStretch = false;
  ++r->stretches;
  Write(r, std::fprintf(r->out, "breaks the rule from %.2f s to %.2f s: worst second ",
                        std::max(0.0, r->stretchFrom - 1), r->stretchTo));
  PrintSecond(r->out, r->stretchWorstEnd);
  Write(r, std::fprintf(r->out, ", %.1f general and %.1f red flashes\n",
                        r->stretchWorst[kGeneralFlash], r->stretchWorst[kRedFlash]));
  if (std::fflush(r->out) != 0) r->failed = true;
}

}  // namespace

// Sets only the measure and the stream; the stretch state, the count and failed keep their values,
// so the report should be newly constructed.
void StartFlashReport(FlashReport* report, int width, int height, FILE* out) {
  ResetFlashMeasure(&report->measure, width, height);
  report->out = out;
}

void ReportFlashFrame(FlashReport* r, const uint32_t* frame, int pitch, double seconds) {
  FlashFrame f = MeasureFlashFrame(&r->measure, frame, pitch, seconds);
  if (!f.breaks) {
    CloseStretch(r);
    return;
  }
  if (!r->inStretch) {
    r->inStretch = true;
    r->stretchFrom = seconds;
    r->stretchWorst[0] = r->stretchWorst[1] = 0;
  }
  r->stretchTo = seconds;
  // Taken before the loop below raises stretchWorst; the strict test keeps the earliest of equally
  // bad seconds.
  double worst = std::max(r->stretchWorst[0], r->stretchWorst[1]);
  if (std::max(f.flashes[0], f.flashes[1]) > worst) r->stretchWorstEnd = seconds;
  for (int kind = 0; kind < kFlashKinds; ++kind)
    r->stretchWorst[kind] = std::max(r->stretchWorst[kind], f.flashes[kind]);
}

bool FinishFlashReport(FlashReport* r) {
  CloseStretch(r);
  const FlashHistory* h = r->measure.history;
  Write(r, std::fprintf(r->out, "worst second: %.1f general flashes", h[kGeneralFlash].worst));
  if (h[kGeneralFlash].worst > 0) {
    std::fputs(" (", r->out);
    PrintSecond(r->out, h[kGeneralFlash].worstEnd);
    std::fputs(")", r->out);
  }
  Write(r, std::fprintf(r->out, ", %.1f red flashes", h[kRedFlash].worst));
  if (h[kRedFlash].worst > 0) {
    std::fputs(" (", r->out);
    PrintSecond(r->out, h[kRedFlash].worstEnd);
    std::fputs(")", r->out);
  }
  Write(r, std::fprintf(r->out, "; the rule allows %d of each: %s\n", kMostFlashesPerSecond,
                        r->stretches > 0 ? "breaks it" : "within it"));
  if (std::fflush(r->out) != 0) r->failed = true;
  return !r->failed;
}

bool ReadFlashSummary(const char* line, double* general, double* red) {
  if (std::sscanf(line, "worst second: %lf general flashes", general) != 1) return false;
  const char* rest = std::strchr(std::strstr(line, "general flashes"), ',');
  return rest != nullptr && std::sscanf(rest, ", %lf red flashes", red) == 1;
}
