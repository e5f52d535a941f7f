/*
 * Checks, compares and copies NUL-terminated names, with letters taken from fixed ASCII ranges so
 * that the locale plays no part.
 */
#include "script/names.h"

#include <cstdlib>
#include <cstring>

bool IsIdentifier(const char* name) {
  auto isLetter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (!isLetter(name[0])) return false;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (!isLetter(*p) && !(*p >= '0' && *p <= '9')) return false;
  }
  return true;
}

bool SameTextIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (UpperAscii(static_cast<unsigned char>(*a)) != UpperAscii(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  // At least one text has ended here, so equality means both have: "Pi" against "Pie" compares NUL
  // with 'e' and gives false.
  return *a == *b;
}

char* CopyName(const char* name) {
  const size_t length = std::strlen(name);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, name, length + 1);
  return copy;
}
