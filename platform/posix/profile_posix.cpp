// POSIX side: profile files (INI-style) read and written the way the Windows private-profile
// functions read and write them, so that a settings file moves between the two unchanged.
//
// A file is a sequence of lines. A line whose first non-blank character is "[" opens a section;
// any other line holding "=" is a key line of the section above it. Names of sections and keys
// match without regard to case, blanks around names and values do not count, and a value wrapped in
// a pair of matching quotes loses them. The first section of a name and the first key of a name in
// it are the ones that count, for reading and for writing alike. Lines may end in LF or CR LF, and
// a UTF-8 byte-order mark before the first line is not part of it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// One line of the file: [start, end) is its text without the line end, next is where the
// following line starts (end, end + 1 or end + 2).
struct ProfileLine {
  size_t start;
  size_t end;
  size_t next;
};

struct TextSpan {
  size_t start;
  size_t end;
};

enum class LoadResult { Loaded, Missing, Unusable };

// What a rewritten file keeps of the old one: its permissions and, where allowed, its owner.
struct FileOwnership {
  mode_t mode;
  uid_t owner;
  gid_t group;
  bool known;
};

// Reads the whole file. A missing file is not an error (it reads as empty); a directory, a device,
// a pipe, an unreadable or an oversized file is unusable, with errno saying which. The file is
// opened without waiting, so that a pipe nobody writes to is refused instead of holding the module
// up for ever.
LoadResult LoadProfileFile(const char* path, std::string& bytes, FileOwnership* ownership) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Unusable;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<unsigned long long>(info.st_size) > kLargestProfileFileBytes) {
    const int why = S_ISDIR(info.st_mode) ? EISDIR : !S_ISREG(info.st_mode) ? EINVAL : EFBIG;
    close(fd);
    errno = why;
    return LoadResult::Unusable;
  }
  if (ownership != nullptr)
    *ownership = FileOwnership{info.st_mode & 07777, info.st_uid, info.st_gid, true};
  bytes.clear();
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || bytes.size() + static_cast<size_t>(got) > kLargestProfileFileBytes) {
      const int why = got < 0 ? errno : EFBIG;
      close(fd);
      errno = why;
      return LoadResult::Unusable;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return LoadResult::Loaded;
}

std::vector<ProfileLine> SplitLines(const std::string& bytes) {
  std::vector<ProfileLine> lines;
  size_t start = 0;
  if (bytes.compare(0, 3, kByteOrderMark) == 0) start = 3;
  while (start < bytes.size()) {
    size_t newline = bytes.find('\n', start);
    const size_t next = newline == std::string::npos ? bytes.size() : newline + 1;
    size_t end = newline == std::string::npos ? bytes.size() : newline;
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.push_back(ProfileLine{start, end, next});
    start = next;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

TextSpan Trim(const std::string& bytes, size_t start, size_t end) {
  while (start < end && IsBlank(bytes[start])) ++start;
  while (end > start && IsBlank(bytes[end - 1])) --end;
  return TextSpan{start, end};
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SpanEqualsName(const std::string& bytes, TextSpan span, const char* name) {
  const size_t length = std::strlen(name);
  if (span.end - span.start != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (LowerAscii(bytes[span.start + i]) != LowerAscii(name[i])) return false;
  return true;
}

// The name of a section line ("[name]", blanks allowed around and inside the brackets), or
// false when the line opens no section.
bool SectionName(const std::string& bytes, const ProfileLine& line, TextSpan* name) {
  const TextSpan text = Trim(bytes, line.start, line.end);
  if (text.start == text.end || bytes[text.start] != '[') return false;
  size_t close = text.start + 1;
  while (close < text.end && bytes[close] != ']') ++close;
  *name = Trim(bytes, text.start + 1, close);
  return true;
}

// The key of a key line (the text before the first "="), or false when the line has no "=".
bool KeyName(const std::string& bytes, const ProfileLine& line, TextSpan* key, size_t* equals) {
  size_t at = line.start;
  while (at < line.end && bytes[at] != '=') ++at;
  if (at == line.end) return false;
  *key = Trim(bytes, line.start, at);
  *equals = at;
  return true;
}

// Where a section and a key were found: line indexes, or -1.
struct ProfilePosition {
  long section;      // the section's header line
  long lastContent;  // the last non-blank line of the section (the header when it has none)
  long key;          // the key's line
  size_t equals;     // offset of the key line's "="
};

ProfilePosition FindKey(const std::string& bytes, const std::vector<ProfileLine>& lines,
                        const char* section, const char* key) {
  ProfilePosition found{-1, -1, -1, 0};
  for (size_t i = 0; i < lines.size(); ++i) {
    TextSpan name{};
    if (SectionName(bytes, lines[i], &name)) {
      if (found.section >= 0) break;  // the section ended; later duplicates do not count
      if (SpanEqualsName(bytes, name, section))
        found.section = found.lastContent = static_cast<long>(i);
      continue;
    }
    if (found.section < 0) continue;
    const TextSpan text = Trim(bytes, lines[i].start, lines[i].end);
    if (text.start != text.end) found.lastContent = static_cast<long>(i);
    TextSpan keyName{};
    size_t equals = 0;
    if (found.key < 0 && KeyName(bytes, lines[i], &keyName, &equals) &&
        SpanEqualsName(bytes, keyName, key)) {
      found.key = static_cast<long>(i);
      found.equals = equals;
    }
  }
  return found;
}

// The value of a key line: blanks around it dropped, then one pair of matching quotes.
TextSpan ValueOf(const std::string& bytes, const ProfileLine& line, size_t equals) {
  TextSpan value = Trim(bytes, equals + 1, line.end);
  if (value.end - value.start >= 2) {
    const char first = bytes[value.start];
    if ((first == '"' || first == '\'') && bytes[value.end - 1] == first) {
      ++value.start;
      --value.end;
    }
  }
  return value;
}

size_t CopyCut(const char* text, size_t length, char* buffer, size_t bufferSize) {
  if (bufferSize == 0) return 0;
  if (length > bufferSize - 1) length = bufferSize - 1;
  std::memmove(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

// The line end new lines get: the one the file already uses, CR LF for a file that has none yet
// (as the Windows functions write it).
const char* LineEndOf(const std::string& bytes) {
  const size_t newline = bytes.find('\n');
  if (newline == std::string::npos) return "\r\n";
  return newline > 0 && bytes[newline - 1] == '\r' ? "\r\n" : "\n";
}

// The text of the file after the write: only the key's own line changes, or one line (or a new
// section of two lines) is added; every other byte stays as it was.
std::string EditedProfile(const std::string& bytes, const char* section, const char* key,
                          const std::string& value) {
  const std::vector<ProfileLine> lines = SplitLines(bytes);
  const ProfilePosition at = FindKey(bytes, lines, section, key);
  const std::string eol = LineEndOf(bytes);
  if (at.key >= 0) {
    const ProfileLine& line = lines[static_cast<size_t>(at.key)];
    const TextSpan keyText = Trim(bytes, line.start, at.equals);
    return bytes.substr(0, keyText.end) + "=" + value + bytes.substr(line.end);
  }
  const std::string keyLine = std::string(key) + "=" + value;
  if (at.section >= 0) {
    const ProfileLine& line = lines[static_cast<size_t>(at.lastContent)];
    const bool terminated = line.next > line.end;
    return bytes.substr(0, line.next) + (terminated ? "" : eol) + keyLine + eol +
           bytes.substr(line.next);
  }
  std::string edited = bytes;
  if (!edited.empty() && edited.back() != '\n') edited += eol;
  return edited + "[" + section + "]" + eol + keyLine + eol;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// The temporary copies of a write are named ".NAME.XXXXXX" beside the file, and a writer holds a
// lock on its copy until the copy is renamed or removed.
constexpr char kTemporarySuffix[] = ".XXXXXX";
constexpr size_t kTemporarySuffixLength = sizeof kTemporarySuffix - 1;

bool IsTemporaryCopyOf(const char* entry, const std::string& base) {
  const size_t length = std::strlen(entry);
  return length == 1 + base.size() + kTemporarySuffixLength && entry[0] == '.' &&
         std::strncmp(entry + 1, base.c_str(), base.size()) == 0 && entry[1 + base.size()] == '.';
}

// A write that was killed leaves its temporary copy behind. A copy nobody holds locked is such a
// leftover and is removed; one that is locked belongs to a write going on now.
void RemoveStaleCopies(const std::string& folder, const std::string& base) {
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    if (!IsTemporaryCopyOf(entry->d_name, base)) continue;
    const std::string path = folder + entry->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str());
    close(fd);
  }
  closedir(listing);
}

// The user's file is replaced only by a complete copy: the new text goes to a temporary file in
// the same folder, is flushed to the disk, and is then renamed over the old file in one step.
// On failure errno says why.
bool ReplaceFile(const std::string& target, const std::string& bytes,
                 const FileOwnership& ownership) {
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  RemoveStaleCopies(folder, base);
  std::string temporary = folder + "." + base + kTemporarySuffix;
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  flock(fd, LOCK_EX);
  // Keeping the owner is best effort: only a privileged process may give a file away.
  if (ownership.known) {
    const int kept = fchown(fd, ownership.owner, ownership.group);
    (void)kept;
  }
  const bool written = WriteAll(fd, bytes) && fchmod(fd, ownership.mode) == 0 && fsync(fd) == 0;
  const bool renamed = written && rename(temporary.c_str(), target.c_str()) == 0;
  const int failure = errno;
  if (!renamed) unlink(temporary.c_str());
  const bool closed = close(fd) == 0;
  errno = failure;
  return renamed && closed;
}

// A symbolic link keeps pointing at the settings: the write goes to the file it names, even when
// that file does not exist yet. False (errno ELOOP) for a chain of links that never ends.
bool WriteTarget(const char* path, std::string* target) {
  constexpr int kMostLinks = 40;  // as many as the system itself follows
  *target = path;
  for (int followed = 0; followed <= kMostLinks; ++followed) {
    char next[PATH_MAX];
    const ssize_t length = readlink(target->c_str(), next, sizeof next - 1);
    if (length < 0) return true;  // not a link (or nothing there): the write goes here
    next[length] = '\0';
    const size_t slash = target->rfind('/');
    if (next[0] == '/' || slash == std::string::npos)
      *target = next;
    else
      *target = target->substr(0, slash + 1) + next;
  }
  errno = ELOOP;
  return false;
}

// A file nobody may write to is read-only, as the target's read-only attribute makes it even for
// its administrators; so is one this process may not write to. Renaming a new copy over it would
// get round that, so it is left as it is.
bool MayRewrite(const char* path, const FileOwnership& ownership) {
  if ((ownership.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return access(path, W_OK) == 0;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

size_t PlatformReadProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, size_t bufferSize, const char* path) {
  const char* fallback = defaultText != nullptr ? defaultText : "";
  std::string bytes;
  if (section == nullptr || key == nullptr || path == nullptr ||
      LoadProfileFile(path, bytes, nullptr) != LoadResult::Loaded)
    return CopyCut(fallback, std::strlen(fallback), buffer, bufferSize);
  const std::vector<ProfileLine> lines = SplitLines(bytes);
  const ProfilePosition at = FindKey(bytes, lines, section, key);
  if (at.key < 0) return CopyCut(fallback, std::strlen(fallback), buffer, bufferSize);
  const TextSpan value = ValueOf(bytes, lines[static_cast<size_t>(at.key)], at.equals);
  return CopyCut(bytes.data() + value.start, value.end - value.start, buffer, bufferSize);
}

bool PlatformWriteProfileString(const char* section, const char* key, const char* value,
                                const char* path) {
  if (section == nullptr || key == nullptr || value == nullptr || path == nullptr) return false;
  std::string bytes;
  FileOwnership ownership{NewFileMode(), 0, 0, false};
  const LoadResult loaded = LoadProfileFile(path, bytes, &ownership);
  if (loaded == LoadResult::Unusable) return false;
  // A value cannot span lines: it ends at the first line break, as a reader would see it.
  const std::string oneLine(value, std::strcspn(value, "\r\n"));
  const std::string edited = EditedProfile(bytes, section, key, oneLine);
  if (loaded == LoadResult::Loaded && edited == bytes) return true;
  if (loaded == LoadResult::Loaded && !MayRewrite(path, ownership)) {
    errno = EACCES;
    return false;
  }
  std::string target;
  return WriteTarget(path, &target) && ReplaceFile(target, edited, ownership);
}
