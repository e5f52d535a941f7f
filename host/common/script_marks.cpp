// Reading, changing and applying the favourites and bans file.
#include "host/common/script_marks.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/common/host_files.h"
#include "host/common/script_folders.h"
#include "host/common/settings_file.h"
#include "module/host_control.h"

namespace {

// A marks file names at most a few thousand scripts; anything far larger is not one.
constexpr off_t kLargestMarksFile = 1 << 20;
// Another player holds the lock only while it rewrites the file, a few milliseconds; one that
// holds it longer than this is taken for stuck, and the change is not written.
constexpr int kLockWaitMs = 2000;
// Numbered copies of damaged files end here: past it the file is left where it is.
constexpr int kMostDamagedCopies = 1000;

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char* const kHeadings[] = {"[Favourites]", "[Bans]"};
const char kFreshComment[] =
    "# ravlo-play's favourite and banned scripts, one script a line under its heading.";

// The file as lines (without their ends), the byte-order mark apart. A file whose lines end in
// CR LF (written on Windows) keeps the CR on each line, and the lines added to it get one too.
struct MarksLines {
  bool byteOrderMark = false;
  bool finalNewline = true;
  bool carriageReturns = false;
  std::vector<std::string> lines;
};

// A missing file is an empty one; false with *message set for one that is not a small text file.
bool ReadSmallTextFile(const std::string& path, std::string* text, std::string* message) {
  struct stat info;
  text->clear();
  if (stat(path.c_str(), &info) != 0) {
    *message = errno == ENOENT ? "no marks file " + path + " yet: no favourites and no bans"
                               : "cannot read marks file " + path + ": " + std::strerror(errno);
    return errno == ENOENT;
  }
  if (!S_ISREG(info.st_mode) || info.st_size > kLargestMarksFile) {
    *message = "marks file " + path + " is not a small text file: no favourites and no bans";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *text = bytes.str();
  if (!in || text->find('\0') != std::string::npos) {
    *message = "marks file " + path + " is damaged (not text): no favourites and no bans";
    text->clear();
    return false;
  }
  return true;
}

MarksLines SplitLines(const std::string& text) {
  MarksLines m;
  size_t at = 0;
  if (text.compare(0, 3, kByteOrderMark) == 0) {
    m.byteOrderMark = true;
    at = 3;
  }
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    m.lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    m.finalNewline = end != std::string::npos;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  m.carriageReturns = !m.lines.empty() && !m.lines[0].empty() && m.lines[0].back() == '\r';
  return m;
}

std::string JoinLines(const MarksLines& m) {
  std::string text = m.byteOrderMark ? kByteOrderMark : "";
  for (size_t i = 0; i < m.lines.size(); ++i)
    text += m.lines[i] + (i + 1 < m.lines.size() || m.finalNewline ? "\n" : "");
  return text;
}

std::string Trimmed(const std::string& line) {
  // The carriage return is trimmed too, so files with Windows line ends read the same.
  size_t a = line.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = line.find_last_not_of(" \t\r");
  return line.substr(a, b - a + 1);
}

// The list a heading line opens (0 favourites, 1 bans), -2 for another heading, -1 for no heading.
int HeadingOf(const std::string& item) {
  for (int h = 0; h < 2; ++h)
    if (strcasecmp(item.c_str(), kHeadings[h]) == 0) return h;
  return item.size() >= 2 && item.front() == '[' && item.back() == ']' ? -2 : -1;
}

// The marks of the lines, and the numbers of the lines not understood.
std::string ParseLines(const MarksLines& m, ScriptMarks* marks) {
  *marks = ScriptMarks{};
  std::string bad;
  int list = -1;
  ScriptKind kind;
  std::string name;
  for (size_t i = 0; i < m.lines.size(); ++i) {
    std::string item = Trimmed(m.lines[i]);
    if (item.empty() || item[0] == '#') continue;
    int heading = HeadingOf(item);
    if (heading != -1) list = heading;
    if (heading >= 0) continue;
    std::vector<std::string>* into = list == 0 ? &marks->favourites : &marks->bans;
    if (heading == -1 && list >= 0 && ParseScriptMarkName(item, &kind, &name)) {
      if (!HasMark(*into, item)) into->push_back(item);
    } else {
      bad += (bad.empty() ? "" : ", ") + std::to_string(i + 1);
    }
  }
  return bad;
}

// Removes the mark's lines from the list's sections.
void RemoveMarkLines(MarksLines* m, int list, const std::string& mark) {
  int section = -1;
  auto gone = [&](const std::string& line) {
    std::string item = Trimmed(line);
    if (HeadingOf(item) != -1) section = HeadingOf(item);
    return section == list && item == mark;
  };
  m->lines.erase(std::remove_if(m->lines.begin(), m->lines.end(), gone), m->lines.end());
}

// Adds the mark after the last mark of the list's first section, or in a new section at the end.
void AddMarkLine(MarksLines* m, int list, const std::string& mark) {
  int section = -1;
  size_t after = 0;
  bool found = false;
  for (size_t i = 0; i < m->lines.size(); ++i) {
    std::string item = Trimmed(m->lines[i]);
    int heading = HeadingOf(item);
    if (heading != -1 && found && section == list) break;
    if (heading != -1) section = heading;
    // After the heading, and after each mark line: a comment below the marks stays below them.
    if (section == list && !item.empty() && (heading != -1 || item[0] != '#')) {
      found = true;
      after = i + 1;
    }
  }
  const std::string end = m->carriageReturns ? "\r" : "";
  if (!found) {
    if (m->lines.empty()) m->lines.push_back(kFreshComment);
    m->lines.push_back(kHeadings[list] + end);
    after = m->lines.size();
  }
  m->lines.insert(m->lines.begin() + static_cast<long>(after), mark + end);
  m->finalNewline = true;
}

// The lines of a fresh file holding the marks.
MarksLines LinesOf(const ScriptMarks& marks) {
  MarksLines m;
  for (const std::string& f : marks.favourites) AddMarkLine(&m, 0, f);
  for (const std::string& b : marks.bans) AddMarkLine(&m, 1, b);
  return m;
}

// An exclusive lock on the folder of the marks file, held by every writer while it reads and
// rewrites the file (the file itself is replaced by each write, so it cannot carry the lock).
// -1 when it could not be taken in time.
int LockMarksFolder(const std::string& path, std::string* error) {
  int fd = open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot write marks file " + path + ": " + std::strerror(errno);
    return -1;
  }
  for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 10) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) {
      *error = "cannot write marks file " + path + ": another program keeps it locked";
      close(fd);
      return -1;
    }
    usleep(10 * 1000);
  }
  return fd;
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
    if (mark.size() <= prefix.size() || mark.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = mark.substr(prefix.size());
    // The library takes only files of the kind's extension (in any case): a line such as
    // "Color/acid.rcs  # old" names no script, and is told of rather than silently never met.
    const std::string extension = kScriptKindFolders[k].extension;
    if (name.find('/') != std::string::npos || name.size() <= extension.size() ||
        strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0)
      return false;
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
  std::string bad = ParseLines(SplitLines(text), marks);
  if (!bad.empty())
    *message = "marks file " + path + ": lines not understood (kept as they are): " + bad;
  return true;
}

std::string MoveDamagedMarks(const std::string& path) {
  for (int n = 1; n <= kMostDamagedCopies; ++n) {
    std::string aside = path + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
    struct stat info;
    if (lstat(aside.c_str(), &info) == 0) continue;
    return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
  }
  return "";
}

bool ChangeScriptMark(const std::string& path, MarkList list, const std::string& mark, bool present,
                      ScriptMarks* marks, std::string* error) {
  const int l = list == MarkList::kFavourites ? 0 : 1;
  std::vector<std::string>& held = l == 0 ? marks->favourites : marks->bans;
  auto at = std::find(held.begin(), held.end(), mark);
  if (present && at == held.end()) held.push_back(mark);
  if (!present && at != held.end()) held.erase(at);
  // The file holds one mark a line: a name with a line break in it would become two lines.
  if (mark.find_first_of("\r\n") != std::string::npos) {
    *error = "cannot keep " + mark + " in marks file " + path + ": its name holds a line break";
    return false;
  }
  int lock = LockMarksFolder(path, error);
  if (lock < 0) return false;
  std::string text, message;
  MarksLines m;
  if (ReadSmallTextFile(path, &text, &message)) {
    m = SplitLines(text);
  } else if (FileExists(path) && !IsFolder(path) && !MoveDamagedMarks(path).empty()) {
    m = LinesOf(*marks);  // the player's own marks replace what could not be read
  } else {
    // Never written over: what it holds could not be kept.
    *error = "cannot write marks file " + path + ": it is not a file the marks can be kept in";
    close(lock);
    return false;
  }
  ScriptMarks now;
  ParseLines(m, &now);
  if (!present)
    RemoveMarkLines(&m, l, mark);
  else if (!HasMark(l == 0 ? now.favourites : now.bans, mark))
    AddMarkLine(&m, l, mark);
  bool written = WriteFileAtomically(path, JoinLines(m), error);
  close(lock);
  if (written) ParseLines(m, marks);
  return written;
}

bool HasMark(const std::vector<std::string>& list, const std::string& mark) {
  return std::find(list.begin(), list.end(), mark) != list.end();
}
int ApplyScriptMarks(const ScriptMarks& marks, bool favouritesOnly) {
  int excluded = 0;
  for (int k = 0; k < kScriptKindCount; ++k) {
    const ScriptKind kind = static_cast<ScriptKind>(k);
    bool kindHasFavourite = false;
    for (int i = 0; i < HostScriptCount(kind); ++i)
      kindHasFavourite =
          kindHasFavourite ||
          HasMark(marks.favourites, ScriptMarkName(kind, HostScriptAt(kind, i)->name));
    for (int i = 0; i < HostScriptCount(kind); ++i) {
      Script* script = HostScriptAt(kind, i);
      std::string mark = ScriptMarkName(kind, script->name);
      bool out = HasMark(marks.bans, mark) ||
                 (favouritesOnly && kindHasFavourite && !HasMark(marks.favourites, mark));
      HostExcludeScript(kind, script, out);
      excluded += out ? 1 : 0;
    }
  }
  return excluded;
}
