/*
 * Ties script files to their kinds and finds the names each kind's binder knows. A path's
 * extension selects an entry of one constant table, and that entry's bind function is run on an
 * empty script while a lookup hook records what it asks for. The edit distance then picks the
 * candidate closest to a misspelt name. Comparisons of extensions and names ignore case by
 * lowering both sides first.
 */
#include "host/rembic/check_kinds.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

#include "layers/color/color_script.h"
#include "layers/move/move_map.h"
#include "layers/particle/particle_script.h"
#include "layers/waveform/waveform_script.h"
#include "script/reader.h"

namespace {

// Extensions are written in lower case with their dot, because KindOfPath lowers only the path's
// side before comparing.
const CheckKind kKinds[] = {
    {ScriptKind::Move, ".rms", "move", "move", "leaves the picture where it is", BindMoveScript},
    {ScriptKind::Color, ".rcs", "color", "color", "never makes a palette", BindColorScript},
    {ScriptKind::Waveform, ".rws", "waveform", "waveform", "draws nothing", BindWaveformScript},
    {ScriptKind::Particle, ".rps", "particle", "particle", "draws nothing", BindParticleScript},
};

std::string Lower(const std::string& text) {
  std::string lower = text;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Runs once for each lookup the binder makes. Whatever is not a variable is filed as a block, and
// blockOrder gets a name only on its first insertion, so it keeps first-lookup order without
// repeats.
void HearLookup(NameLookup what, const char* name, void* context) {
  auto* names = static_cast<KindNames*>(context);
  if (what == NameLookup::Variable) {
    names->variables.insert(name);
  } else if (names->blocks.insert(name).second) {
    names->blockOrder.push_back(name);
  }
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return Lower(a) < Lower(b);
}

// Returns a pointer into the constant table, or null for an unknown extension. A dot before the
// last slash belongs to a folder, so "a.rms/readme" has no kind.
const CheckKind* KindOfPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string extension = Lower(path.substr(dot));
  for (const CheckKind& kind : kKinds) {
    if (extension == kind.extension) return &kind;
  }
  return nullptr;
}

std::vector<CheckKind> AllCheckKinds() {
  return std::vector<CheckKind>(std::begin(kKinds), std::end(kKinds));
}

// The names come from the binder itself, so they follow whatever it looks up. If the empty script
// does not compile, the result is empty.
KindNames LearnKindNames(const CheckKind& kind) {
  KindNames names;
  SetInternalSource("");
  Script* empty = CompileScript(nullptr);
  if (empty == nullptr) return names;
  // Set before the hook is installed, so that this call adds nothing to the recorded names.
  if (kind.kind == ScriptKind::Waveform) SetVariable(empty, "Paths", kMaxWavePaths);
  SetNameLookupHook(HearLookup, &names);
  kind.bind(empty);
  // The hook holds a pointer to the local names, so it must be removed before the function
  // returns.
  SetNameLookupHook(nullptr, nullptr);
  FreeScript(empty);
  return names;
}

// Optimal string alignment: Levenshtein with the swap of two neighbouring characters as one edit.
int EditDistance(const std::string& a, const std::string& b) {
  const std::string x = Lower(a), y = Lower(b);
  const size_t n = x.size(), m = y.size();
  // d[i][j] is the distance between the first i characters of x and the first j of y; row and
  // column 0 are pure deletions and insertions.
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // For "mvoe" against "move", d[3][3] becomes d[1][1] + 1 = 1 here, where substitutions alone
      // would give 2.
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// Names of five characters or more tolerate two edits, of three or four one; shorter names are
// too short to tell a typo from another name. The first of equally near candidates wins.
std::string NearestName(const std::string& name, const std::vector<std::string>& candidates) {
  const int allowed = name.size() >= 5 ? 2 : (name.size() >= 3 ? 1 : 0);
  std::string best;
  // Starting one above the allowance makes the strict comparison below enforce it: with names
  // under three characters this is 1, so nothing qualifies and the result is empty.
  int bestDistance = allowed + 1;
  for (const std::string& candidate : candidates) {
    const int distance = EditDistance(name, candidate);
    // Distance 0 means the same name apart from case, which is no suggestion.
    if (distance > 0 && distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}
