// Control characters as escapes, for the terminal.
#include "host/common/printable_text.h"

#include <cstdio>

namespace {

void AppendHex(std::string* out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  *out += escape;
}

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4 bytes: shortest forms only, no
// surrogates, nothing past U+10FFFF), or 0 when there is none.
size_t SequenceLength(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // Continuation bytes (0x80 to 0xBF) cannot lead, and 0xC0 or 0xC1 could only begin overlong
  // forms, so these give 0.
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  // The second byte settles the rest: E0 9F would be overlong, ED A0 begins the surrogates, F4 90
  // begins at U+110000.
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

}  // namespace

std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Each branch advances at by the bytes it consumed.
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      AppendHex(&out, "\\x%02x", c);
      ++at;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
    } else if (const size_t length = SequenceLength(text, at); length == 0) {
      // Only this byte is consumed, so what follows is examined afresh: E2 41 gives \xe2 and then
      // A.
      AppendHex(&out, "\\x%02x", c);
      ++at;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      AppendHex(&out, "\\u%04x", static_cast<unsigned char>(text[at + 1]));  // C1: U+0080..U+009F
      at += 2;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}
