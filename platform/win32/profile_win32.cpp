// Win32 side of the profile files: the system's private-profile string functions, which already
// behave as the platform interface asks (case-blind names, defaults for what is missing, values cut
// to the buffer, writes that create what is missing and keep every other line).
#include <windows.h>

#include <climits>

#include "platform/platform.h"

size_t PlatformReadProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, size_t bufferSize, const char* path) {
  if (buffer == nullptr || bufferSize == 0) return 0;
  // The system takes the size as a 32-bit count; a larger buffer is simply used in part.
  const DWORD size = bufferSize > UINT_MAX ? UINT_MAX : static_cast<DWORD>(bufferSize);
  const char* fallback = defaultText != nullptr ? defaultText : "";
  return GetPrivateProfileStringA(section, key, fallback, buffer, size, path);
}

bool PlatformWriteProfileString(const char* section, const char* key, const char* value,
                                const char* path) {
  return WritePrivateProfileStringA(section, key, value, path) != 0;
}
