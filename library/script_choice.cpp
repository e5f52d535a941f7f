// The choice of a kind's next script: random, but favouring the scripts that have waited longest.
#include <cmath>

#include "library/script_library.h"
#include "platform/random.h"
#include "script/work_budget.h"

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

HostChoice hostChoice{};

namespace {

// A script is left out when a host excluded it or when it was taken out of the rotation for
// running out of work (work_budget.h).
bool Excluded(ScriptKind kind, const Script* script) {
  if (ScriptRetired(script)) return true;
  const int k = static_cast<int>(kind);
  for (int32_t i = 0; i < hostChoice.excludedCount[k]; ++i)
    if (hostChoice.excluded[k][i] == script) return true;
  return false;
}

// The scripts of the list that may be picked: all of them unless some are left out and at least
// one is left, so that a kind never runs out of scripts because of exclusions.
int32_t EligibleCount(ScriptKind kind, const ScriptList& list) {
  int32_t eligible = 0;
  for (int32_t i = 0; i < list.count; ++i)
    if (!Excluded(kind, list.scripts[i])) ++eligible;
  return eligible;
}

// The list index of the n-th eligible script; n itself when every script is eligible.
int32_t EligibleIndex(ScriptKind kind, const ScriptList& list, int32_t eligible, int32_t n) {
  if (eligible == list.count) return n;
  for (int32_t i = 0; i < list.count; ++i)
    if (!Excluded(kind, list.scripts[i]) && n-- == 0) return i;
  return 0;
}

}  // namespace

// Returns the chosen script of the kind, or null when the kind has none, and moves it to the end
// of its list so that the scripts not chosen move towards the favoured front. The draw is over
// the eligible scripts alone, so that without exclusions it is the plain draw over the list.
Script* PickScript(ScriptKind kind) {
  ScriptList& list = scriptLists[static_cast<int>(kind)];
  const int32_t n = list.count;
  if (n == 0) return nullptr;
  Script*& first = hostChoice.firstPick[static_cast<int>(kind)];
  if (first != nullptr) {
    Script* s = first;
    first = nullptr;
    return s;
  }
  Script* held = hostChoice.held[static_cast<int>(kind)]
                     ? hostChoice.heldScript[static_cast<int>(kind)]
                     : nullptr;
  if (held != nullptr && !ScriptRetired(held)) return held;
  int32_t eligible = EligibleCount(kind, list);
  if (eligible == 0) eligible = n;
  const int32_t i = EligibleIndex(kind, list, eligible, BiasedIndex(eligible));
  Script* s = list.scripts[i];
  if (i < n - 1) {
    for (int32_t j = i + 1; j < n; ++j) list.scripts[j - 1] = list.scripts[j];
    list.scripts[n - 1] = s;
  }
  return s;
}
