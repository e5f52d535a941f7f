// Parsing of the command-line values both host tools share.
#include "host/common/option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/common/host_files.h"

// Turns command-line text into checked numbers and vets a settings path. Each parser takes the
// text only when the whole of it is a value in range, and writes its outputs only on success, so a
// refusal leaves the caller's values as they were. ParseFrameSize splits at the first x or X and
// hands both halves to ParseWholeNumber.
bool ParseWholeNumber(const char* text, long long low, long long high, long long* value) {
  if (text == nullptr) return false;
  const char* digits = (low < 0 && *text == '-') ? text + 1 : text;
  // strtoll would skip leading blanks and take a plus sign, so the first character must be a
  // digit.
  if (*digits < '0' || *digits > '9') return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

bool ParseFrameSize(const char* text, int* width, int* height) {
  const char* x = std::strpbrk(text, "xX");
  if (x == nullptr) return false;
  std::string w(text, static_cast<size_t>(x - text));
  long long a = 0, b = 0;
  if (!ParseWholeNumber(w.c_str(), 1, kLargestSide, &a) ||
      !ParseWholeNumber(x + 1, 1, kLargestSide, &b))
    return false;
  *width = static_cast<int>(a);
  *height = static_cast<int>(b);
  return true;
}

bool ParseSeconds(const char* text, double longest, double* seconds) {
  char* end = nullptr;
  double s = std::strtod(text, &end);
  // strtod also reads blanks, hexadecimal, "inf" and "nan"; this character set refuses them, while
  // "1e3" still passes as 1000.
  bool decimal = std::strspn(text, "0123456789.eE+-") == std::strlen(text);
  if (!decimal || *text == '\0' || *end != '\0' || !(s > 0) || !(s <= longest)) return false;
  *seconds = s;
  return true;
}

bool CheckSettingsPath(const std::string& path, std::string* error) {
  if (path.empty()) return true;
  if (IsFolder(path))
    *error = "cannot use settings file " + path + ": it is a folder";
  else if (!IsFolder(ParentFolder(path)))
    *error = "cannot use settings file " + path + ": its folder does not exist";
  else
    return true;
  return false;
}
