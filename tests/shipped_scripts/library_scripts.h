// The scripts we ship, as the tests of the library see them: the four kinds with their folders,
// and the list of every script file in the source tree.
#pragma once

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "library/script_library.h"

// One kind of script: where its files live, what they end in, how many the library promises, and
// the block without which a script of that kind does nothing.
struct ScriptKindInfo {
  ScriptKind kind;
  const char* folder;
  const char* extension;
  int promised;
  const char* mainBlock;
};

inline const ScriptKindInfo kScriptKinds[] = {
    {ScriptKind::Move, "Moves", ".rms", 20, "move"},
    {ScriptKind::Color, "Color", ".rcs", 12, "color"},
    {ScriptKind::Waveform, "WaveForm", ".rws", 12, "waveform"},
    {ScriptKind::Particle, "Particle", ".rps", 8, "particle"},
};

struct ShippedScript {
  const ScriptKindInfo* kind;
  std::string fileName;  // e.g. spiral_drift.rms
  std::string path;      // absolute path in the source tree
};

// How a failing test names its script.
inline void PrintTo(const ShippedScript& script, std::ostream* out) {
  *out << script.kind->folder << "/" << script.fileName;
}

// Every script file of the library, kind by kind, in name order.
inline std::vector<ShippedScript> ShippedScripts() {
  std::vector<ShippedScript> scripts;
  for (const ScriptKindInfo& kind : kScriptKinds) {
    std::vector<ShippedScript> ofKind;
    const std::filesystem::path folder = std::filesystem::path(RAVLO_SOURCE_DIR) / kind.folder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (!entry.is_regular_file() || entry.path().extension() != kind.extension) continue;
      ofKind.push_back({&kind, entry.path().filename().string(), entry.path().string()});
    }
    std::sort(ofKind.begin(), ofKind.end(), [](const ShippedScript& a, const ShippedScript& b) {
      return a.fileName < b.fileName;
    });
    scripts.insert(scripts.end(), ofKind.begin(), ofKind.end());
  }
  return scripts;
}

// A test name for a script: its folder and file name with everything but letters and digits
// turned into underscores.
inline std::string ScriptTestName(const ShippedScript& script) {
  std::string name = std::string(script.kind->folder) + "_" + script.fileName;
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '_';
  }
  return name;
}
