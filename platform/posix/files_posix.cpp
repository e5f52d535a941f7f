// Placeholder until the POSIX profile files and directory listing land.
#include <cstring>

#include "platform/platform.h"

// Answers a profile read with the caller's default text, cut to fit the buffer, while the other
// operations just report failure or no listing.
size_t PlatformReadProfileString(const char*, const char*, const char* defaultText, char* buffer,
                                 size_t bufferSize, const char*) {
  // With size 0, bufferSize - 1 below would wrap round.
  if (bufferSize == 0) return 0;
  std::strncpy(buffer, defaultText, bufferSize - 1);
  // strncpy leaves a cut text unterminated.
  buffer[bufferSize - 1] = '\0';
  return std::strlen(buffer);
}
bool PlatformWriteProfileString(const char*, const char*, const char*, const char*) { return false; }
bool PlatformChangeDirectory(const char*) { return false; }
DirectoryListing* PlatformListFirst(const char*, DirectoryEntry*) { return nullptr; }
bool PlatformListNext(DirectoryListing*, DirectoryEntry*) { return false; }
void PlatformListEnd(DirectoryListing*) {}
