// Reading, writing and applying the favourites and bans file.
#include "host/common/script_marks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/common/host_files.h"
#include "host/common/script_folders.h"
#include "module/host_control.h"

namespace {

// A marks file names at most a few thousand scripts; anything far larger is not one.
constexpr off_t kLargestMarksFile = 1 << 20;

// Load compares the headings exactly, case included, after trimming the line; Save writes the same
// constants, so the two stay in step.
const char kFavouritesHeading[] = "[Favourites]";
const char kBansHeading[] = "[Bans]";

// True means the marks can be used, even when there is no file yet: then text stays empty and
// message says so. False means something is at the path but could not be read as marks.
bool ReadSmallTextFile(const std::string& path, std::string* text, std::string* message) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *message = errno == ENOENT ? "no marks file " + path + " yet: no favourites and no bans"
                               : "cannot read marks file " + path + ": " + std::strerror(errno);
    return errno == ENOENT;
  }
  // Tested before opening, so that a pipe or device is not read and a huge file is not loaded into
  // memory.
  if (!S_ISREG(info.st_mode) || info.st_size > kLargestMarksFile) {
    *message = "marks file " + path + " is not a small text file: no favourites and no bans";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *text = bytes.str();
  // An empty file passes: copying nothing sets the fail bit on bytes, not on in, and the result is
  // simply no marks.
  if (!in || text->find('\0') != std::string::npos) {
    *message = "marks file " + path + " is damaged (not text): no favourites and no bans";
    text->clear();
    return false;
  }
  return true;
}

std::string Trimmed(const std::string& line) {
  // The carriage return is trimmed too, so files with Windows line ends read the same.
  size_t a = line.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = line.find_last_not_of(" \t\r");
  return line.substr(a, b - a + 1);
}

}  // namespace

std::string ScriptMarksPath(const std::string& settingsPath) {
  return ParentFolder(settingsPath) + "/marks.txt";
}

std::string ScriptMarkName(ScriptKind kind, const std::string& scriptName) {
  // The cast relies on ScriptKind counting in the order of kScriptKindFolders.
  return std::string(kScriptKindFolders[static_cast<int>(kind)].folder) + "/" + scriptName;
}

bool ParseScriptMarkName(const std::string& mark, ScriptKind* kind, std::string* scriptName) {
  for (int k = 0; k < kScriptKindCount; ++k) {
    std::string prefix = std::string(kScriptKindFolders[k].folder) + "/";
    // The mark must be longer than the prefix, so "Moves/" alone is refused, while "Moves/a.rms"
    // gives the first kind and "a.rms".
    if (mark.size() <= prefix.size() || mark.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = mark.substr(prefix.size());
    if (name.find('/') != std::string::npos) return false;
    *kind = static_cast<ScriptKind>(k);
    *scriptName = name;
    return true;
  }
  return false;
}

bool LoadScriptMarks(const std::string& path, ScriptMarks* marks, std::string* message) {
  *marks = ScriptMarks{};
  message->clear();
  std::string text;
  if (!ReadSmallTextFile(path, &text, message)) return false;
  std::istringstream lines(text);
  std::string line, bad;
  // Null until the first heading, so a mark above both headings is reported as not understood.
  std::vector<std::string>* list = nullptr;
  ScriptKind kind;
  std::string name;
  // Blank lines and comments are counted as well, so the numbers in the message match those of a
  // text editor.
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string item = Trimmed(line);
    if (item.empty() || item[0] == '#') continue;
    if (item == kFavouritesHeading)
      list = &marks->favourites;
    else if (item == kBansHeading)
      list = &marks->bans;
    else if (list != nullptr && ParseScriptMarkName(item, &kind, &name)) {
      // A repeated mark is dropped without a message, and the first one keeps its place.
      if (!HasMark(*list, item)) list->push_back(item);
    } else
      bad += (bad.empty() ? "" : ", ") + std::to_string(number);
  }
  if (!bad.empty()) *message = "marks file " + path + ": left out lines not understood: " + bad;
  return true;
}

bool SaveScriptMarks(const std::string& path, const ScriptMarks& marks, std::string* error) {
  // The text is built from the two lists alone, so comments and lines that Load left out do not
  // survive a save.
  std::string text =
      "# ravlo-play's favourite and banned scripts, one script a line under its heading.\n";
  text += std::string(kFavouritesHeading) + "\n";
  for (const std::string& m : marks.favourites) text += m + "\n";
  text += std::string(kBansHeading) + "\n";
  for (const std::string& m : marks.bans) text += m + "\n";
  return WriteFileAtomically(path, text, error);
}

bool HasMark(const std::vector<std::string>& list, const std::string& mark) {
  return std::find(list.begin(), list.end(), mark) != list.end();
}

// Returns the new state: true when the mark was added, false when it was removed.
bool ToggleMark(std::vector<std::string>* list, const std::string& mark) {
  auto at = std::find(list->begin(), list->end(), mark);
  if (at != list->end()) {
    list->erase(at);
    return false;
  }
  list->push_back(mark);
  return true;
}

int ApplyScriptMarks(const ScriptMarks& marks, bool favouritesOnly) {
  int excluded = 0;
  for (int k = 0; k < kScriptKindCount; ++k) {
    const ScriptKind kind = static_cast<ScriptKind>(k);
    bool kindHasFavourite = false;
    // Only scripts the module has loaded are looked at, so a favourite whose file is gone does not
    // count. A kind without a favourite keeps all its scripts but the banned ones.
    for (int i = 0; i < HostScriptCount(kind); ++i)
      kindHasFavourite =
          kindHasFavourite ||
          HasMark(marks.favourites, ScriptMarkName(kind, HostScriptAt(kind, i)->name));
    for (int i = 0; i < HostScriptCount(kind); ++i) {
      Script* script = HostScriptAt(kind, i);
      std::string mark = ScriptMarkName(kind, script->name);
      // A ban wins over a favourite. With scripts A, B and C, A a favourite and B banned,
      // favouritesOnly excludes B and C and adds 2; without it only B goes.
      bool out = HasMark(marks.bans, mark) ||
                 (favouritesOnly && kindHasFavourite && !HasMark(marks.favourites, mark));
      // Called for the scripts that stay as well, with out false, not just for the excluded ones.
      HostExcludeScript(kind, script, out);
      excluded += out ? 1 : 0;
    }
  }
  return excluded;
}
