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

// The matching entries of one listing, read at its start and handed out in name order.
struct DirectoryListing {
  DirectoryEntry* entries;
  int count;
  int capacity;
  int next;
};

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

// The target's file system lists a folder in the order of its names with letters compared as
// capitals; readdir's order here depends on the file system and even on the folder's history, so
// the same scripts would be chosen in another order on another machine. Names that differ only in
// case keep a fixed order by their bytes.
int CompareEntries(const void* a, const void* b) {
  const char* x = static_cast<const DirectoryEntry*>(a)->name;
  const char* y = static_cast<const DirectoryEntry*>(b)->name;
  for (size_t i = 0;; ++i) {
    const unsigned char cx = static_cast<unsigned char>(UpperAscii(x[i]));
    const unsigned char cy = static_cast<unsigned char>(UpperAscii(y[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == '\0') break;
  }
  return std::strcmp(x, y);
}

bool AppendEntry(DirectoryListing* listing, const DirectoryEntry& entry) {
  if (listing->count == listing->capacity) {
    const int grown = listing->capacity == 0 ? 64 : listing->capacity * 2;
    void* larger =
        std::realloc(listing->entries, sizeof(DirectoryEntry) * static_cast<size_t>(grown));
    if (larger == nullptr) return false;
    listing->entries = static_cast<DirectoryEntry*>(larger);
    listing->capacity = grown;
  }
  listing->entries[listing->count++] = entry;
  return true;
}

// Collects the matching names of the open directory. Names too long for an entry are passed over,
// since a cut name would name another file. So are pipes, devices and sockets: the target knows
// only files and folders, and opening a pipe that nobody writes to would wait for ever.
void CollectMatches(DIR* directory, const char* pattern, DirectoryListing* listing) {
  while (dirent* found = readdir(directory)) {
    const size_t length = std::strlen(found->d_name);
    if (length >= static_cast<size_t>(DirectoryEntry::kNameCapacity)) continue;
    if (!MatchesPattern(found->d_name, pattern)) continue;
    struct stat info {};
    const bool known = stat(found->d_name, &info) == 0;
    if (known && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
    DirectoryEntry entry{};
    std::memcpy(entry.name, found->d_name, length + 1);
    entry.attributesKnown = known;
    entry.isDirectory = known && S_ISDIR(info.st_mode);
    if (!AppendEntry(listing, entry)) return;
  }
}

bool NextMatch(DirectoryListing* listing, DirectoryEntry* entry) {
  if (listing->next >= listing->count) return false;
  *entry = listing->entries[listing->next++];
  return true;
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
  char cut[kPatternCapacity];
  std::strncpy(cut, pattern, kPatternCapacity - 1);
  cut[kPatternCapacity - 1] = '\0';
  DIR* directory = opendir(".");
  if (directory == nullptr) return nullptr;
  auto* listing = static_cast<DirectoryListing*>(std::calloc(1, sizeof(DirectoryListing)));
  if (listing == nullptr) {
    closedir(directory);
    return nullptr;
  }
  CollectMatches(directory, cut, listing);
  closedir(directory);
  if (listing->count > 1)
    std::qsort(listing->entries, static_cast<size_t>(listing->count), sizeof(DirectoryEntry),
               CompareEntries);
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
  std::free(listing->entries);
  std::free(listing);
}
