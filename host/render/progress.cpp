// A one-line progress bar, redrawn at most a few times a second.
#include "host/render/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr int kBarCells = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

void StartProgress(ProgressBar* bar, long long total, const char*) {
  bar->enabled = isatty(STDERR_FILENO) == 1;
  // A total of 0 or below becomes 1, because ShowProgress divides by it.
  bar->total = total > 0 ? total : 1;
  bar->start = std::chrono::steady_clock::now();
  // Backdating by one interval lets the first ShowProgress call draw at once.
  bar->lastDrawn = bar->start - kRedrawInterval;
  bar->drawn = false;
}

void ShowProgress(ProgressBar* bar, long long done) {
  if (!bar->enabled) return;
  auto now = std::chrono::steady_clock::now();
  // The call that reaches the total skips the time limit, so the bar ends full.
  if (now - bar->lastDrawn < kRedrawInterval && done < bar->total) return;
  bar->lastDrawn = now;
  bar->drawn = true;
  double elapsed = std::chrono::duration<double>(now - bar->start).count();
  double speed = elapsed > 0 ? done / elapsed : 0;
  // Adding 0.5 rounds to the nearest second: 90 frames left at 40 fps gives 2.25 + 0.5, shown as
  // 0:02.
  long long left = speed > 0 ? static_cast<long long>((bar->total - done) / speed + 0.5) : 0;
  int filled = static_cast<int>(done * kBarCells / bar->total);
  char cells[kBarCells + 1];
  for (int i = 0; i < kBarCells; ++i) cells[i] = i < filled ? '#' : '-';
  cells[kBarCells] = '\0';
  std::fprintf(stderr, "\r[%s] %lld/%lld frames  %.1f fps  %lld:%02lld left\033[K", cells, done,
               bar->total, speed, left / 60, left % 60);
  std::fflush(stderr);
}

void EndProgress(ProgressBar* bar) {
  // The bar's line has no newline of its own, so later messages would otherwise continue it.
  if (bar->enabled && bar->drawn) std::fputs("\n", stderr);
  bar->drawn = false;
}
