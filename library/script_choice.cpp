// The choice of a kind's next script: random, but favouring the scripts that have waited longest.
#include <cmath>

#include "library/script_library.h"
#include "platform/random.h"

// An index from 0 to n - 1 in which index i has probability (2 (n - i) - 1) / n^2 for n up to 181:
// the square root of a uniform draw modulo n^2 favours large roots, which count from the end.
int32_t BiasedIndex(int32_t n) {
  // n * n must stay a positive 32-bit modulus; the lists hold far fewer scripts than this bound.
  if (n < 1 || n > 46340) return 0;
  const int32_t r = NextRandom() % (n * n);
  const int32_t k = static_cast<int32_t>(std::sqrt(static_cast<double>(r)));
  int32_t i = n - k - 1;
  if (i < 0) i = 0;
  if (i >= n) i = n - 1;
  return i;
}

// Returns the chosen script of the kind, or null when the kind has none, and moves it to the end
// of its list so that the scripts not chosen move towards the favoured front.
Script* PickScript(ScriptKind kind) {
  ScriptList& list = scriptLists[static_cast<int>(kind)];
  const int32_t n = list.count;
  if (n == 0) return nullptr;
  const int32_t i = BiasedIndex(n);
  Script* s = list.scripts[i];
  if (i < n - 1) {
    for (int32_t j = i + 1; j < n; ++j) list.scripts[j - 1] = list.scripts[j];
    list.scripts[n - 1] = s;
  }
  return s;
}
