// The four kinds of script as the checker sees them: the extension that names a kind, the block
// without which a script of that kind does nothing, and the names the module exchanges with a
// script of that kind, learnt from the kind's own binding.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "library/script_library.h"
#include "script/script.h"

struct CheckKind {
  ScriptKind kind;
  const char* extension;  // ".rms" and so on
  const char* noun;       // "move", as in "a move script"
  const char* mainBlock;  // the block the module runs for every pixel, entry, step or particle
  const char* withoutMainBlock;  // what a script without it does, after "so this ... script"
  void (*bind)(Script* script);
};

// The kind named by the path's extension (compared without regard to case), or null.
const CheckKind* KindOfPath(const std::string& path);
// The four kinds, in the order move, color, waveform, particle.
std::vector<CheckKind> AllCheckKinds();

// Names compared without regard to case; each set keeps the spelling the module uses.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using NameSet = std::set<std::string, NoCaseLess>;

struct KindNames {
  NameSet variables;  // every variable the binding creates, reads or sets
  NameSet blocks;     // every block the module looks for, in the order it looks
  std::vector<std::string> blockOrder;
};

// Binds an empty script with the kind's own binding and records every name it looks up. A
// waveform script is bound with the most paths, so that every per-path name is among them.
KindNames LearnKindNames(const CheckKind& kind);

// The edit distance of a and b without regard to case, a swap of neighbours counting as one edit.
int EditDistance(const std::string& a, const std::string& b);
// The candidate nearest to name when it is near enough to be a likely typo of it, else "".
std::string NearestName(const std::string& name, const std::vector<std::string>& candidates);
