// The script library: one list of compiled scripts per kind, filled once at start-up from the
// kind's folder, with a built-in script for the kinds that must always have one.
#include "library/script_library.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "script/names.h"
#include "script/reader.h"

ScriptList scriptLists[kScriptKindCount];

namespace {
const char* displayNames[kScriptKindCount];
}  // namespace

namespace {

// Where each kind's scripts live and what the kind falls back to. The built-in texts are kept
// exactly as the module has always shipped them; Particle has none.
struct KindSource {
  const char* folder;
  const char* pattern;
  const char* builtinText;  // null: the kind has no built-in script
  const char* builtinName;  // shown as "Move: built-in" once the extension is cut
};

const KindSource kKindSources[kScriptKindCount] = {
    {"Moves", "*.rms",
     "(declare init (set $usePolar 1) (set $useAspect 1) (set $a0 (+ 2 (rnd 16))) "
     "(set $a1 (+ .002 (rnd .02))) (set $a2 (+ .002 (rnd .006)))) "
     "(declare move (set $srcRadius (pos (- $radius $a2))) "
     "(set $srcTheta (+ $theta (* $a1 (sin (* $a0 $radius))))))",
     "built-in.rms"},
    {"Color", "*.rcs",
     "(declare init (set $useHSV 1) (set $useTime 1)) "
     "(declare color (set $h (* $time 0.05)) (set $v (* $value 2.0)) (set $s (* 2 (- 1 $value))))",
     "built-in.rcs"},
    {"WaveForm", "*.rws",
     "(declare init (set $paths 1) (set $steps 256)) "
     "(declare newline (set $angle (+ $angle 0.015))) "
     "(declare waveform (polar $radius $theta (- (* $step 2.0) 1.0) $mid) "
     "(cart $x0 $y0 $radius (+ $theta $angle)))",
     "built-in.rws"},
    {"Particle", "*.rps", nullptr, nullptr},
};

// Compiles one listed entry and appends it; entries that are directories, whose attributes are
// unknown, or that do not compile are left out.
void AddListedScript(const DirectoryEntry& entry, ScriptList& list) {
  if (!entry.attributesKnown || entry.isDirectory) return;
  Script* script = CompileScript(entry.name);
  if (script == nullptr) return;
  // A name the script owns for the rest of the module's life: the directory entry that supplied
  // it is overwritten by the next entry of the listing.
  char* name = CopyName(entry.name);
  if (name == nullptr) {
    // Without its name the script could not be shown or reported; leave it out like a failure.
    FreeScript(script);
    return;
  }
  script->name = name;
  list.scripts[list.count++] = script;
}

// A kind with an empty folder gets its built-in script as the only entry, if it has one and it
// compiles.
void AddBuiltinScript(const KindSource& source, ScriptList& list) {
  if (source.builtinText == nullptr) return;
  SetInternalSource(source.builtinText);
  Script* script = CompileScript(nullptr);
  if (script == nullptr) return;
  char* name = CopyName(source.builtinName);
  if (name == nullptr) {
    FreeScript(script);
    return;
  }
  script->name = name;
  list.scripts[0] = script;
  list.count = 1;
}

}  // namespace

// Compiles every file of one folder that matches the pattern, in the order the listing returns
// them. A list holds kScriptListCapacity scripts; matching files beyond that are not compiled.
// The current directory is the same on return as on entry.
void ScanScriptFolder(const char* folder, const char* pattern, ScriptList& list) {
  list.count = 0;
  if (!PlatformChangeDirectory(folder)) return;
  DirectoryEntry entry{};
  DirectoryListing* listing = PlatformListFirst(pattern, &entry);
  if (listing != nullptr) {
    bool more = true;
    while (more && list.count < kScriptListCapacity) {
      AddListedScript(entry, list);
      more = PlatformListNext(listing, &entry);
    }
    PlatformListEnd(listing);
  }
  PlatformChangeDirectory("..");
}

// Move, Color, Waveform, Particle, in this order; every kind but Particle falls back to its
// built-in script when its folder gave nothing.
void LoadScriptLibrary() {
  for (int kind = 0; kind < kScriptKindCount; ++kind) {
    const KindSource& source = kKindSources[kind];
    ScriptList& list = scriptLists[kind];
    ScanScriptFolder(source.folder, source.pattern, list);
    if (list.count == 0) AddBuiltinScript(source, list);
  }
}

const char* BuiltinScriptName(ScriptKind kind) {
  return kKindSources[static_cast<int>(kind)].builtinName;
}

const char* BuiltinScriptText(ScriptKind kind) {
  return kKindSources[static_cast<int>(kind)].builtinText;
}

const char* DisplayName(ScriptKind kind) { return displayNames[static_cast<int>(kind)]; }

void SetDisplayName(ScriptKind kind, const char* name) {
  displayNames[static_cast<int>(kind)] = name;
}

// Releases every script of every list, so that tests start from an empty library as at load.
void ResetLibraryState() {
  for (ScriptList& list : scriptLists) {
    for (int32_t i = 0; i < list.count; ++i) {
      std::free(const_cast<char*>(list.scripts[i]->name));
      list.scripts[i]->name = nullptr;
      FreeScript(list.scripts[i]);
    }
    list = ScriptList{};
  }
  if (hostChoice.releaseReplaced != nullptr) hostChoice.releaseReplaced();
  hostChoice = HostChoice{};
  for (const char*& name : displayNames) name = nullptr;
}
