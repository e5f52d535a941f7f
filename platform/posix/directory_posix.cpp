// POSIX side: the current directory and its listing by a file pattern. Patterns are matched the
// way the target platform matches them: "*" stands for any run of characters, "?" for one, and
// letters compare without regard to case, so "*.rms" also finds SPIRAL.RMS.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// Patterns are short ("*.rms"); a longer one is cut to this many characters.
constexpr int kPatternCapacity = 64;

struct DirectoryListing {
  DIR* directory;
  char pattern[kPatternCapacity];
};

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Wildcard match without recursion: on a mismatch after a "*", the star takes one more character.
bool MatchesPattern(const char* name, const char* pattern) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && LowerAscii(*pattern) == LowerAscii(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Fills the entry from the next matching name; names too long for the entry are passed over,
// since a cut name would name another file. So are pipes, devices and sockets: the target knows
// only files and folders, and opening a pipe that nobody writes to would wait for ever.
bool NextMatch(DirectoryListing* listing, DirectoryEntry* entry) {
  while (dirent* found = readdir(listing->directory)) {
    const size_t length = std::strlen(found->d_name);
    if (length >= static_cast<size_t>(DirectoryEntry::kNameCapacity)) continue;
    if (!MatchesPattern(found->d_name, listing->pattern)) continue;
    struct stat info {};
    const bool known = stat(found->d_name, &info) == 0;
    if (known && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
    std::memcpy(entry->name, found->d_name, length + 1);
    entry->attributesKnown = known;
    entry->isDirectory = known && S_ISDIR(info.st_mode);
    return true;
  }
  return false;
}

}  // namespace

namespace {
// Folders entered by name, innermost last, each with a handle on the directory it was entered
// from (-1 when none could be had; ".." then goes to the parent). ".." returns to that directory
// itself: through a symbolic link, chdir("..") would lead to the link target's parent, not back
// where the caller started.
constexpr int kEnteredCapacity = 16;
struct EnteredFolders {
  int from[kEnteredCapacity];
  int depth;
};
EnteredFolders enteredFolders{};
}  // namespace

bool PlatformChangeDirectory(const char* path) {
  if (path == nullptr) return false;
  EnteredFolders& e = enteredFolders;
  const bool up = std::strcmp(path, "..") == 0;
  if (up && e.depth > 0) {
    const int from = e.from[e.depth - 1];
    if (from >= 0 && fchdir(from) == 0) {
      close(from);
      --e.depth;
      return true;
    }
    if (chdir("..") != 0) return false;
    if (from >= 0) close(from);
    --e.depth;
    return true;
  }
  if (up) return chdir(path) == 0;
  // Deeper than this the way back could not be kept; the module enters one folder at a time.
  if (e.depth == kEnteredCapacity) return false;
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (chdir(path) != 0) {
    if (here >= 0) close(here);
    return false;
  }
  e.from[e.depth++] = here;
  return true;
}

// Handles on folders that were entered and never left are closed; forgetting them keeps a later
// ".." from leading back into a folder of an earlier, unfinished walk.
void PlatformResetDirectoryState() {
  EnteredFolders& e = enteredFolders;
  for (int i = 0; i < e.depth; ++i)
    if (e.from[i] >= 0) close(e.from[i]);
  e = EnteredFolders{};
}

DirectoryListing* PlatformListFirst(const char* pattern, DirectoryEntry* entry) {
  if (pattern == nullptr || entry == nullptr) return nullptr;
  DIR* directory = opendir(".");
  if (directory == nullptr) return nullptr;
  auto* listing = static_cast<DirectoryListing*>(std::malloc(sizeof(DirectoryListing)));
  if (listing == nullptr) {
    closedir(directory);
    return nullptr;
  }
  listing->directory = directory;
  std::strncpy(listing->pattern, pattern, kPatternCapacity - 1);
  listing->pattern[kPatternCapacity - 1] = '\0';
  if (!NextMatch(listing, entry)) {
    PlatformListEnd(listing);
    return nullptr;
  }
  return listing;
}

bool PlatformListNext(DirectoryListing* listing, DirectoryEntry* entry) {
  return listing != nullptr && entry != nullptr && NextMatch(listing, entry);
}

void PlatformListEnd(DirectoryListing* listing) {
  if (listing == nullptr) return;
  closedir(listing->directory);
  std::free(listing);
}
