// Win32 side of the current directory and its listing, on FindFirstFile and FindNextFile.
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/platform.h"

bool PlatformChangeDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

// The system's own ".." already leads back where a folder was entered from; nothing is kept here.
void PlatformResetDirectoryState() {}

// The system also matches a pattern against each file's short 8.3 alias, so "*.rms" would list a
// file named "old.rmsx" or "x.rms~" through its alias. The listing keeps only the entries whose
// own name ends in the pattern's extension, as the interface promises and the POSIX side does.
struct DirectoryListing {
  HANDLE search;
  char extension[DirectoryEntry::kNameCapacity];  // ".rms" for "*.rms"; empty for other patterns
};

namespace {

// Copies the pattern's "*.ext" extension, or leaves it empty when the pattern has another form.
void KeepPatternExtension(const char* pattern, DirectoryListing* listing) {
  listing->extension[0] = '\0';
  if (pattern[0] != '*' || pattern[1] != '.') return;
  const char* extension = pattern + 1;
  if (std::strpbrk(extension + 1, "*?.") != nullptr) return;
  if (std::strlen(extension) >= sizeof listing->extension) return;
  std::strcpy(listing->extension, extension);
}

bool NameMatchesExtension(const char* name, const char* extension) {
  if (extension[0] == '\0') return true;
  const size_t nameLength = std::strlen(name);
  const size_t extensionLength = std::strlen(extension);
  if (nameLength <= extensionLength) return false;
  return lstrcmpiA(name + nameLength - extensionLength, extension) == 0;
}

void FillEntry(const WIN32_FIND_DATAA& found, DirectoryEntry* entry) {
  const size_t length = strnlen(found.cFileName, sizeof found.cFileName);
  const size_t kept =
      length < DirectoryEntry::kNameCapacity ? length : DirectoryEntry::kNameCapacity - 1;
  std::memcpy(entry->name, found.cFileName, kept);
  entry->name[kept] = '\0';
  entry->attributesKnown = found.dwFileAttributes != INVALID_FILE_ATTRIBUTES;
  entry->isDirectory =
      entry->attributesKnown && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Moves on from the entry in 'found' (when it does not match) to the next one that does.
bool SkipToMatch(DirectoryListing* listing, WIN32_FIND_DATAA* found) {
  while (!NameMatchesExtension(found->cFileName, listing->extension)) {
    if (!FindNextFileA(listing->search, found)) return false;
  }
  return true;
}

}  // namespace

DirectoryListing* PlatformListFirst(const char* pattern, DirectoryEntry* entry) {
  DirectoryListing* listing = new (std::nothrow) DirectoryListing;
  if (listing == nullptr) return nullptr;
  KeepPatternExtension(pattern, listing);
  WIN32_FIND_DATAA found;
  listing->search = FindFirstFileA(pattern, &found);
  if (listing->search == INVALID_HANDLE_VALUE || !SkipToMatch(listing, &found)) {
    PlatformListEnd(listing);
    return nullptr;
  }
  FillEntry(found, entry);
  return listing;
}

bool PlatformListNext(DirectoryListing* listing, DirectoryEntry* entry) {
  if (listing == nullptr) return false;
  WIN32_FIND_DATAA found;
  if (!FindNextFileA(listing->search, &found) || !SkipToMatch(listing, &found)) return false;
  FillEntry(found, entry);
  return true;
}

void PlatformListEnd(DirectoryListing* listing) {
  if (listing == nullptr) return;
  if (listing->search != INVALID_HANDLE_VALUE) FindClose(listing->search);
  delete listing;
}
