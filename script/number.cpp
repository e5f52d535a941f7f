// Reading a number token, independent of the C library's locale and of its wider syntax.
#include "script/number.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "script/limits.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent that the number's leading digit carries, from the digits scanned: for a
// value beyond the double range it is large and positive, below it large and negative.
long LeadingMagnitude(const char* start, const char* end) {
  long magnitude = 0;
  bool seenPoint = false;
  bool seenDigit = false;
  const char* p = start;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      seenPoint = true;
    } else if (!seenDigit && *p == '0') {
      if (seenPoint) magnitude -= 1;
    } else if (IsDigit(*p)) {
      if (!seenDigit && seenPoint) magnitude -= 1;
      if (!seenPoint && seenDigit) magnitude += 1;
      seenDigit = true;
    }
  }
  long exponent = 0;
  if (p < end) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p < end && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent;
}

// Length of the longest decimal number at the start of text (sign excluded), or 0.
size_t DecimalLength(const char* text) {
  size_t i = 0;
  size_t digits = 0;
  while (IsDigit(text[i])) ++i, ++digits;
  if (text[i] == '.') {
    ++i;
    while (IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (text[i] == 'e' || text[i] == 'E') {
    size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (IsDigit(text[j])) {
      while (IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

double ReadNumberToken(const char* token) {
  const bool negative = token[0] == '-';
  const char* digits = (token[0] == '-' || token[0] == '+') ? token + 1 : token;
  const size_t length = DecimalLength(digits);
  if (length == 0) return 0;
  double value = 0;
#if defined(__EMSCRIPTEN__)
  // The browser build's C++ library reads no doubles with from_chars. Its C library's strtod
  // rounds correctly as well and gives the same infinity or zero beyond the range; there the
  // locale is always "C".
  const std::string number(digits, length);
  value = std::strtod(number.c_str(), nullptr);
  (void)LeadingMagnitude;
#else
  const auto result = std::from_chars(digits, digits + length, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = LeadingMagnitude(digits, digits + length) > 0 ? std::numeric_limits<double>::infinity()
                                                          : 0.0;
  }
#endif
  return negative ? -value : value;
}
