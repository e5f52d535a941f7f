// The live controls: keys to actions on the core's host interface, the marks file, the watch.
#include "host/play/play_live.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "host/common/host_files.h"
#include "host/common/printable_text.h"
#include "host/common/script_folders.h"
#include "host/common/script_open.h"
#include "host/common/settings_file.h"
#include "layers/particle/particles.h"
#include "module/host_control.h"
#include "script/errors.h"

namespace {

// How long an action's message stays on the screen (ms).
constexpr Uint32 kMessageTime = 3000;
// The history of each kind keeps this many scripts; older ones are forgotten.
constexpr size_t kHistoryLength = 100;
// The prefix of the runtime notices, whose spelling is the system's own.
const char kRuntimePrefix[] = "Sciprt: ";

const char* const kKindWords[kScriptKindCount] = {"move", "color", "waveform", "particle"};

}  // namespace

void PrintLogLine(const std::string& line) {
  std::fputs((PrintableText(line) + "\n").c_str(), stdout);
}

namespace {

void Say(LiveState* live, const std::string& text) {
  live->message = text;
  live->messageUntil = SDL_GetTicks() + kMessageTime;
  if (live->log) PrintLogLine("action: " + text);
}

bool KindOfKey(SDL_Keycode key, ScriptKind* kind) {
  switch (key) {
    case SDLK_m:
      *kind = ScriptKind::Move;
      return true;
    case SDLK_c:
      *kind = ScriptKind::Color;
      return true;
    case SDLK_w:
      *kind = ScriptKind::Waveform;
      return true;
    case SDLK_p:
      *kind = ScriptKind::Particle;
      return true;
    default:
      return false;
  }
}

bool KindOfExtension(const std::string& path, ScriptKind* kind) {
  for (int k = 0; k < kScriptKindCount; ++k) {
    if (!HasScriptExtension(path, kScriptKindFolders[k].extension)) continue;
    *kind = static_cast<ScriptKind>(k);
    return true;
  }
  return false;
}

std::string MarkOf(ScriptKind kind, const Script* script) {
  return script != nullptr && script->name != nullptr ? ScriptMarkName(kind, script->name) : "-";
}

// Writes one change into the marks file (merged with what the file holds now, which may have
// changed since it was read) and applies the file's marks as they then stand. The outcome is
// what the window says: the change, or that it holds for this run only.
std::string ChangeMark(LiveState* live, MarkList list, const std::string& mark, bool present,
                       const std::string& done) {
  std::string error;
  bool written = ChangeScriptMark(live->marksPath, list, mark, present, &live->marks, &error);
  ApplyScriptMarks(live->marks, live->favouritesOnly);
  if (written) return done;
  std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
  return done + ", for this run only: " + error;
}

// Previous: back through the kind's history, leaving out scripts banned since.
void Previous(LiveState* live, ScriptKind kind) {
  std::vector<const Script*>& h = live->history[static_cast<int>(kind)];
  if (!h.empty()) h.pop_back();
  while (!h.empty() && HostScriptExcluded(kind, h.back())) h.pop_back();
  if (h.empty()) {
    Say(live, std::string("no earlier ") + kKindWords[static_cast<int>(kind)] + " script");
    return;
  }
  // A script saved again since is found by its name, so that its newest version comes back.
  Script* target = HostFindScript(kind, h.back()->name);
  HostSwitchScript(kind, target != nullptr ? target : const_cast<Script*>(h.back()), false);
  Say(live, "previous " + std::string(kKindWords[static_cast<int>(kind)]) + ": " +
                MarkOf(kind, h.back()));
}

// The script a switch to the module's own pick went to: the pick moves it to the end of its
// kind's list.
const Script* LastPicked(ScriptKind kind) {
  int count = HostScriptCount(kind);
  return count > 0 ? HostScriptAt(kind, count - 1) : nullptr;
}

void Next(LiveState* live, ScriptKind kind) {
  if (!HostSwitchScript(kind, nullptr, false)) {
    Say(live, std::string("no other ") + kKindWords[static_cast<int>(kind)] + " script");
    return;
  }
  Say(live, "next " + std::string(kKindWords[static_cast<int>(kind)]) + ": " +
                MarkOf(kind, LastPicked(kind)));
}

void ToggleLock(LiveState* live, ScriptKind kind) {
  bool hold = !HostKindHeld(kind);
  HostHoldKind(kind, hold);
  Say(live, std::string(hold ? "locked " : "unlocked ") + kKindWords[static_cast<int>(kind)] +
                ": " + MarkOf(kind, LiveCurrentScript(*live, kind)));
}

// Whether the kind keeps a script the choice may pick once this one is left out too.
bool OthersEligible(ScriptKind kind, const Script* script) {
  for (int i = 0; i < HostScriptCount(kind); ++i) {
    const Script* s = HostScriptAt(kind, i);
    if (s != script && !HostScriptExcluded(kind, s)) return true;
  }
  return false;
}

// A ban takes the current script out of the choice for good (it is written to the marks file)
// and moves the kind on at once; the last script a kind may pick cannot be banned.
void Ban(LiveState* live, ScriptKind kind) {
  const Script* current = LiveCurrentScript(*live, kind);
  if (current == nullptr)
    return Say(live, std::string("no ") + kKindWords[static_cast<int>(kind)] + " script to ban");
  if (!OthersEligible(kind, current))
    return Say(live, "cannot ban " + MarkOf(kind, current) + ": it is the last one left");
  std::string mark = MarkOf(kind, current);
  std::string said = ChangeMark(live, MarkList::kBans, mark, true, "banned " + mark);
  HostExcludeScript(kind, current, true);
  if (kind != ScriptKind::Particle && HostSwitchScript(kind, nullptr, false))
    said += "; next " + std::string(kKindWords[static_cast<int>(kind)]) + ": " +
            MarkOf(kind, LastPicked(kind));
  Say(live, said);
}

void Favourite(LiveState* live, ScriptKind kind) {
  const Script* current = LiveCurrentScript(*live, kind);
  if (current == nullptr)
    return Say(live, std::string("no ") + kKindWords[static_cast<int>(kind)] + " script to mark");
  std::string mark = MarkOf(kind, current);
  bool now = !HasMark(live->marks.favourites, mark);
  Say(live, ChangeMark(live, MarkList::kFavourites, mark, now,
                       (now ? "favourite: " : "no longer a favourite: ") + mark));
}

// Every kind that is not locked cuts to a new pick at once.
void RandomCut(LiveState* live) {
  std::string to;
  for (int k = 0; k < kScriptKindCount; ++k) {
    ScriptKind kind = static_cast<ScriptKind>(k);
    if (!HostKindHeld(kind) && HostSwitchScript(kind, nullptr, true))
      to += (to.empty() ? ": " : ", ") + MarkOf(kind, LastPicked(kind));
  }
  Say(live, "random cut" + to);
}

void CompleteAction(LiveState* live, char prefix, ScriptKind kind) {
  if (prefix == 'l')
    ToggleLock(live, kind);
  else if (prefix == 'b')
    Ban(live, kind);
  else if (prefix == 's')
    Favourite(live, kind);
}

// --- the watch ---

// The built-in a runtime error's reason names, as the script writes it: "Divide by Zero (/)" is
// the call of "/", an endless loop one of "while".
std::string ErrorCall(const std::string& reason) {
  if (reason.rfind("Endless loop", 0) == 0) return "while";
  size_t open = reason.rfind('(');
  if (open == std::string::npos || reason.empty() || reason.back() != ')') return "";
  return reason.substr(open + 1, reason.size() - open - 2);
}

// The line of a runtime error where the script's text shows it: the line of the one call of the
// built-in the reason names (names compared without regard to case, as scripts may write them);
// 0 where the reason names none, or the script calls it more than once, or the file cannot be
// read now.
int RuntimeErrorLine(const std::string& path, const std::string& reason) {
  const std::string call = ErrorCall(reason);
  std::string why;
  FILE* file = call.empty() ? nullptr : OpenRegularFile(path, &why);
  if (file == nullptr) return 0;
  int found = 0, line = 1, at = 0;
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  for (size_t i = 0; i + call.size() + 1 < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '(' || strncasecmp(text.c_str() + i + 1, call.c_str(), call.size()) != 0)
      continue;
    char after = text[i + 1 + call.size()];
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '(') continue;
    if (++found > 1) return 0;
    at = line;
  }
  return at;
}

// Compile errors of the scripts the watch compiles, and runtime errors ("Sciprt: NAME" and the
// reason) of the scripts it installed. A runtime error may come once a pixel, so the common cases
// (nothing watched, an error already shown, another script's error) cost no allocation.
void HearScriptError(const ScriptErrorReport& report, void* context) {
  LiveState* live = static_cast<LiveState*>(context);
  if (!live->errorText.empty()) return;
  if (report.kind == ScriptErrorKind::Compile) {
    live->errorText = std::string(report.sourceName) + ":" + std::to_string(report.line) +
                      ": error: " + report.message;
    return;
  }
  const size_t prefix = std::strlen(kRuntimePrefix);
  if (live->watchedNames.empty() || std::strncmp(report.message, kRuntimePrefix, prefix) != 0)
    return;
  const char* name = report.message + prefix;
  const char* end = std::strstr(name, "\n\n");
  size_t length = end != nullptr ? static_cast<size_t>(end - name) : std::strlen(name);
  for (size_t i = 0; i < live->watchedNames.size(); ++i) {
    const std::string& watched = live->watchedNames[i];
    if (watched.size() != length || watched.compare(0, length, name, length) != 0) continue;
    const std::string reason = end != nullptr ? end + 2 : "";
    const std::string& path = live->watchedPaths[i];
    int line = RuntimeErrorLine(path, reason);
    live->errorText =
        path + (line > 0 ? ":" + std::to_string(line) : "") + ": runtime error: " + reason;
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(live->errorText).c_str());
    if (live->log) PrintLogLine("error: " + live->errorText);
    return;
  }
}

// The lists of the live state name the new version of a script where they named the one it
// replaced, which the module frees once it runs it no more; a retired version is forgotten, so
// that the new one is named when it is retired in its turn.
void TakeNewVersion(LiveState* live, const Script* old, const Script* fresh) {
  for (std::vector<const Script*>& h : live->history) std::replace(h.begin(), h.end(), old, fresh);
  std::replace(live->particlesStarted.begin(), live->particlesStarted.end(), old, fresh);
  std::vector<const Script*>& retired = live->retired;
  retired.erase(std::remove(retired.begin(), retired.end(), old), retired.end());
}

// A saved script is compiled again; it becomes its kind's script at once and is locked, so that
// it stays while the author works on it. A compile error keeps the script that runs.
void Recompile(LiveState* live, const std::string& path) {
  ScriptKind kind;
  if (!KindOfExtension(path, &kind)) return;
  live->errorText.clear();
  std::string why;
  Script* compiled = CompileScriptFile(path, &why);
  if (compiled == nullptr) {
    if (!why.empty()) live->errorText = path + ":0: error: cannot open file: " + why;
    if (live->errorText.empty()) live->errorText = path + ":0: error: cannot be read";
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(live->errorText).c_str());
    if (live->log) PrintLogLine("error: " + live->errorText);
    return;
  }
  std::string name = BaseName(path);
  const Script* old = HostFindScript(kind, name.c_str());
  Script* installed = HostInstallScript(kind, compiled, name.c_str());
  if (installed == nullptr) {
    FreeScript(compiled);
    live->errorText = path + ": the library holds no more scripts of this kind";
    return;
  }
  if (old != nullptr) TakeNewVersion(live, old, installed);
  auto known = std::find(live->watchedNames.begin(), live->watchedNames.end(), name);
  if (known == live->watchedNames.end()) {
    live->watchedNames.push_back(name);
    live->watchedPaths.push_back(path);
  } else {
    live->watchedPaths[static_cast<size_t>(known - live->watchedNames.begin())] = path;
  }
  HostHoldKind(kind, true);
  HostSwitchScript(kind, installed, true);
  Say(live, "compiled " + path + " (locked; L then the kind key unlocks)");
}

// A script the module took out of the rotation is named once (on the screen, on stderr and in the
// log); when it was its kind's current script, a lock on it is lifted and the kind moves on, since
// the module runs it no more.
void NoteRetired(LiveState* live, ScriptKind kind, const Script* script) {
  live->retired.push_back(script);
  std::string mark = MarkOf(kind, script);
  live->retiredMarks.push_back(mark);
  std::fprintf(
      stderr,
      "ravlo-play: %s was taken out of the rotation: it ran out of work on several frames in a row\n",
      mark.c_str());
  if (HostCurrentScript(kind) == script) {
    HostHoldKind(kind, false);
    HostSwitchScript(kind, nullptr, false);
  }
  Say(live, "taken out of the rotation (out of work): " + mark);
}

void FindRetired(LiveState* live) {
  for (int k = 0; k < kScriptKindCount; ++k) {
    ScriptKind kind = static_cast<ScriptKind>(k);
    for (int i = 0; i < HostScriptCount(kind); ++i) {
      const Script* s = HostScriptAt(kind, i);
      if (HostScriptRetired(s) &&
          std::find(live->retired.begin(), live->retired.end(), s) == live->retired.end())
        NoteRetired(live, kind, s);
    }
  }
}

// The running particle scripts in the order they started: those that ended leave the list, those
// new since the last frame join it at the end.
void FollowParticles(LiveState* live) {
  const Script* running[kParticleSlotCount];
  int n = HostRunningParticleScripts(running, kParticleSlotCount);
  std::vector<const Script*>& started = live->particlesStarted;
  started.erase(std::remove_if(started.begin(), started.end(),
                               [&](const Script* s) {
                                 return std::find(running, running + n, s) == running + n;
                               }),
                started.end());
  for (int i = 0; i < n; ++i)
    if (std::find(started.begin(), started.end(), running[i]) == started.end())
      started.push_back(running[i]);
}

// The folders the watch looks at, absolute: the four kind folders the module reads, and where a
// joined library only links to the scripts, the folders the links lead to (an edit is made
// there); then the user's own script folders, watched from when they exist.
std::vector<std::string> WatchedFolders() {
  std::vector<std::string> folders;
  auto add = [&](const std::string& folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  };
  const std::string here = CurrentDirectory();
  for (const ScriptKindFolder& k : kScriptKindFolders) {
    std::string folder = here + "/" + k.folder;
    bool linked = false;
    if (DIR* listing = opendir(folder.c_str())) {
      while (dirent* entry = readdir(listing)) {
        std::string path = folder + "/" + entry->d_name;
        char target[PATH_MAX];
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) ||
            realpath(path.c_str(), target) == nullptr)
          continue;
        add(ParentFolder(target));
        linked = true;
      }
      closedir(listing);
    }
    if (!linked) add(folder);
  }
  std::string user = UserScriptsFolder();
  for (const ScriptKindFolder& k : kScriptKindFolders)
    if (!user.empty()) add(user + "/" + k.folder);
  return folders;
}

// Only scripts are named: an editor's backup or swap file beside them comes and goes unsaid.
void WatchRemoved(LiveState* live, const std::string& path) {
  ScriptKind kind;
  if (!KindOfExtension(path, &kind)) return;
  Say(live, path + " was removed; its last version keeps running");
}

}  // namespace

void StartLiveState(LiveState* live, const std::string& settingsPath, bool favouritesOnly,
                    bool log) {
  live->marksPath = ScriptMarksPath(settingsPath);
  live->favouritesOnly = favouritesOnly;
  live->log = log;
  std::string message;
  bool readable = LoadScriptMarks(live->marksPath, &live->marks, &message);
  if (!readable && FileExists(live->marksPath) && !IsFolder(live->marksPath)) {
    std::string aside = MoveDamagedMarks(live->marksPath);
    if (!aside.empty()) message += " (moved aside to " + aside + ")";
  }
  if (!message.empty()) std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(message).c_str());
  int left = ApplyScriptMarks(live->marks, favouritesOnly);
  if (log)
    std::printf("marks: %zu favourites, %zu bans, %d scripts left out\n",
                live->marks.favourites.size(), live->marks.bans.size(), left);
  SetScriptErrorHook(HearScriptError, live);
}

bool StartLiveWatch(LiveState* live, const std::string& onlyFile, std::string* error) {
  std::vector<std::string> folders = WatchedFolders();
  std::string onlyName;
  if (!onlyFile.empty()) {
    folders = {ParentFolder(onlyFile)};
    onlyName = BaseName(onlyFile);
  }
  live->watching = StartScriptWatch(&live->watch, folders, onlyName, error);
  if (!live->watching) return false;
  std::string line = "watching for saved scripts in:";
  for (const std::string& folder : live->watch.folders) line += " " + folder;
  if (!onlyName.empty()) line += " (only " + onlyName + ")";
  if (!live->watch.waiting.empty()) line += "; once they exist also in:";
  for (const std::string& folder : live->watch.waiting) line += " " + folder;
  std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(line).c_str());
  if (live->log) PrintLogLine(line);
  if (!onlyFile.empty() && FileExists(onlyFile)) Recompile(live, onlyFile);
  return true;
}

void SayInWindow(LiveState* live, const std::string& text) { Say(live, text); }

void StopLiveState(LiveState* live) {
  SetScriptErrorHook(nullptr, nullptr);
  StopScriptWatch(&live->watch);
}

bool HandleLiveKey(LiveState* live, SDL_Keycode key, Uint16 modifiers) {
  ScriptKind kind;
  char prefix = live->prefix;
  live->prefix = 0;
  if (prefix != 0) {
    if (KindOfKey(key, &kind))
      CompleteAction(live, prefix, kind);
    else
      Say(live, "cancelled");
    return true;
  }
  if (KindOfKey(key, &kind)) {
    if (modifiers & KMOD_SHIFT)
      Previous(live, kind);
    else
      Next(live, kind);
    return true;
  }
  switch (key) {
    case SDLK_l:
      live->prefix = 'l';
      Say(live, "lock which kind? M C W P");
      return true;
    case SDLK_b:
      live->prefix = 'b';
      Say(live, "ban the script of which kind? M C W P");
      return true;
    case SDLK_s:
      live->prefix = 's';
      Say(live, "favourite of which kind? M C W P");
      return true;
    case SDLK_r:
      RandomCut(live);
      return true;
    case SDLK_F1:
    case SDLK_h:
      live->helpShown = !live->helpShown;
      return true;
    default:
      return false;
  }
}

void UpdateLiveState(LiveState* live) {
  if (live->watching) {
    std::vector<WatchChange> changes = PollScriptWatch(&live->watch);
    for (const std::string& folder : live->watch.appeared) Say(live, "now watching " + folder);
    live->watch.appeared.clear();
    for (const WatchChange& change : changes) {
      if (change.removed)
        WatchRemoved(live, change.path);
      else
        Recompile(live, change.path);
    }
  }
  FindRetired(live);
  FollowParticles(live);
  for (int k = 0; k < kScriptKindCount; ++k) {
    ScriptKind kind = static_cast<ScriptKind>(k);
    const Script* current = LiveCurrentScript(*live, kind);
    // While a move switch waits for its map, the front script is still the old one.
    if (current == nullptr || (kind == ScriptKind::Move && HostMoveSwitchProgress() >= 0)) continue;
    std::vector<const Script*>& h = live->history[k];
    if (h.empty() || h.back() != current) h.push_back(current);
    if (h.size() > kHistoryLength) h.erase(h.begin());
  }
  if (!live->log) return;
  std::string line;
  for (int k = 0; k < kScriptKindCount; ++k)
    line += std::string(k == 0 ? "" : " ") + kKindWords[k] + "=" +
            CurrentScriptLabel(*live, static_cast<ScriptKind>(k), false);
  std::string running;
  for (const Script* p : live->particlesStarted)
    running += (running.empty() ? "" : ",") + MarkOf(ScriptKind::Particle, p);
  line += " particles=" + (running.empty() ? std::string("-") : running);
  if (line != live->lastScriptsLine) PrintLogLine("scripts: " + line);
  live->lastScriptsLine = line;
}

const Script* LiveCurrentScript(const LiveState& live, ScriptKind kind) {
  if (kind != ScriptKind::Particle) return HostCurrentScript(kind);
  return live.particlesStarted.empty() ? nullptr : live.particlesStarted.back();
}

std::string CurrentScriptLabel(const LiveState& live, ScriptKind kind, bool withMarks) {
  const Script* current = LiveCurrentScript(live, kind);
  const std::string mark = MarkOf(kind, current);
  std::string label = mark;
  if (!withMarks) return label;
  if (HostKindHeld(kind)) label += "  [locked]";
  if (current != nullptr && HasMark(live.marks.favourites, mark)) label += "  [favourite]";
  if (kind == ScriptKind::Move && HostMoveSwitchProgress() >= 0)
    label += "  (next map " + std::to_string(HostMoveSwitchProgress()) + "%)";
  return label;
}
