/*
 * Turns a script's raw text into words with roles and looks for faults that show only in the text.
 * ReadSourceWords cuts the text into lines, splits them and lets a RoleTracker label each word;
 * UnclosedBracket and SkippedWordWarnings then work on that word list. CommentStyleFindings and
 * LookAlikeFindings scan the text itself. SkippedWordWarnings takes the results of ReadSourceWords
 * and CommentStyleFindings, so those two run first, and it relies on both being in line order.
 */
#include "host/rembic/check_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "script/names.h"
#include "script/number.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsBracket(char c) { return c == '(' || c == ')' || c == '[' || c == ']'; }

// The text's lines, without their line ends, the mark dropped and each cut at "//".
std::vector<std::string> ReaderLines(const std::string& text) {
  std::vector<std::string> lines;
  // A text shorter than three bytes just compares as different, so an empty text needs no check of
  // its own.
  size_t at = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    lines.push_back(line);
    // After a last line without a line end this lands one past the size and ends the loop. A final
    // line end adds no empty line: "a\n" gives one line.
    at = end + 1;
  }
  return lines;
}

// The part a word plays, from what came before it: the stack holds the open brackets' roles.
struct RoleTracker {
  std::vector<char> open;  // '(' or '[' per open bracket
  WordRole next = WordRole::Operand;
  bool afterKeyword = false;

  // Labels one word and prepares the role of the next, so the words must arrive once each and in
  // text order. "(declare main (set $x 1))" gives Open, Keyword, BlockName, Open, CallName,
  // Operand, Operand, Close, Close.
  WordRole RoleOf(const std::string& word) {
    if (word == "(" || word == "[") {
      // Taken before the push; afterwards the stack is never empty and every "(" would count as
      // nested.
      const bool topLevel = open.empty();
      open.push_back(word[0]);
      next =
          word == "[" ? WordRole::ArrayName : (topLevel ? WordRole::Keyword : WordRole::CallName);
      return WordRole::Open;
    }
    if (word == ")" || word == "]") {
      // A surplus closing bracket is still labelled Close but leaves the empty stack alone.
      if (!open.empty()) open.pop_back();
      // What follows a closed bracket is an operand of the call around it, like the 3 in "(+ (* 2
      // 2) 3)".
      next = WordRole::Operand;
      return WordRole::Close;
    }
    if (open.empty()) return WordRole::Stray;
    const WordRole role = next;
    next = role == WordRole::Keyword ? WordRole::BlockName : WordRole::Operand;
    return role;
  }
};

}  // namespace

std::vector<SourceWord> ReadSourceWords(const std::string& text) {
  std::vector<SourceWord> words;
  // One tracker serves all lines, because a block or call may go on over several of them.
  RoleTracker roles;
  const std::vector<std::string> lines = ReaderLines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    size_t i = 0;
    while (i < line.size()) {
      if (IsBlank(line[i])) {
        ++i;
        continue;
      }
      // A bracket is a word of its own even with no blank beside it, so "(set" gives "(" and
      // "set".
      size_t end = i + 1;
      if (!IsBracket(line[i])) {
        while (end < line.size() && !IsBlank(line[end]) && !IsBracket(line[end])) ++end;
      }
      std::string word = line.substr(i, end - i);
      const WordRole role = roles.RoleOf(word);
      words.push_back({word, static_cast<int>(n) + 1, static_cast<int>(i), role});
      i = end;
    }
  }
  return words;
}

namespace {

// The first word of each line's words, by line number.
std::map<int, int> LineIndents(const std::vector<SourceWord>& words) {
  std::map<int, int> indents;
  // emplace keeps the first entry of a key and the words come in text order, so a line's entry is
  // the column of its leftmost word. Lines without words get no entry.
  for (const SourceWord& word : words) indents.emplace(word.line, word.column);
  return indents;
}

// Within a block, a line that leaves a bracket of its own open while the next line starts no
// further right was most likely meant to close it there: "(set $x (* $x 2)" above "(set $y ...".
const SourceWord* OpenAtLineEnd(const std::vector<SourceWord>& words) {
  const std::map<int, int> indents = LineIndents(words);
  std::vector<const SourceWord*> lineOpen;
  int depth = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const SourceWord& word = words[i];
    if (word.role == WordRole::Open) {
      // The outermost bracket is counted but not listed, since a block's own "(" normally stays
      // open across lines.
      if (depth++ > 0) lineOpen.push_back(&word);
    } else if (word.role == WordRole::Close) {
      if (depth > 0) --depth;
      if (!lineOpen.empty()) lineOpen.pop_back();
    }
    const bool lineEnds = i + 1 == words.size() || words[i + 1].line != word.line;
    if (!lineEnds) continue;
    // Blank and comment lines have no entry, so this finds the next line that holds words. If
    // "(set $x (* $x 2)" starts at column 2, the "(" before "*" has been popped and the one before
    // "set" is left; a next line at column 2 or less makes it the answer.
    const auto next = indents.upper_bound(word.line);
    if (!lineOpen.empty() && next != indents.end() && next->second <= indents.at(word.line))
      return lineOpen.back();
    // A bracket left open above a deeper line is ordinary layout, so it is forgotten before the
    // next line.
    lineOpen.clear();
  }
  return nullptr;
}

}  // namespace

const SourceWord* UnclosedBracket(const std::vector<SourceWord>& words) {
  std::vector<const SourceWord*> open;
  for (const SourceWord& word : words) {
    if (word.role == WordRole::Open) open.push_back(&word);
    if (word.role == WordRole::Close && !open.empty()) open.pop_back();
  }
  if (open.empty()) return nullptr;
  // The layout is asked only once the plain count has shown an open bracket, because balanced code
  // may be indented in any way. The result points into words and lasts only as long as that vector
  // is unchanged.
  const SourceWord* byLines = OpenAtLineEnd(words);
  return byLines != nullptr ? byLines : open.back();
}

// Gives at most one finding per line, in rising line order, which SkippedWordWarnings depends on.
std::vector<CheckWarning> CommentStyleFindings(const std::string& text) {
  std::vector<CheckWarning> findings;
  int line = 0;
  size_t at = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  while (at <= text.size()) {
    ++line;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t first = at;
    while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
    const char* start = nullptr;
    // On an empty last line first equals the text's size, a position that compare still accepts.
    if (text.compare(first, 2, "/*") == 0) start = "/*";
    if (first < end && (text[first] == ';' || text[first] == '#'))
      start = text[first] == ';' ? ";" : "#";
    if (start != nullptr) {
      findings.push_back({line, std::string("comments start with '//': a line starting with '") +
                                    start + "' is read as script"});
    }
    at = end + 1;
  }
  return findings;
}

namespace {

struct LookAlike {
  const char* bytes;  // the character in UTF-8
  const char* name;   // "U+2212 (MINUS SIGN)"
  const char* means;  // what to type instead, as the end of the message
};
// No byte sequence here begins another one, so the order of the entries does not affect which one
// matches.
const LookAlike kLookAlikes[] = {
    {"\xC2\xA0", "U+00A0 (NO-BREAK SPACE)",
     "looks like a space but joins the words beside it; type a space"},
    {"\xE2\x80\x8B", "U+200B (ZERO WIDTH SPACE)",
     "is invisible and becomes part of a word; delete it"},
    {"\xE2\x80\x93", "U+2013 (EN DASH)", "looks like '-' but is no minus; type '-'"},
    {"\xE2\x80\x94", "U+2014 (EM DASH)", "looks like '-' but is no minus; type '-'"},
    {"\xE2\x88\x92", "U+2212 (MINUS SIGN)", "looks like '-' but is no minus; type '-'"},
    {"\xEF\xBB\xBF", "U+FEFF (ZERO WIDTH NO-BREAK SPACE)",
     "is invisible and becomes part of a word; delete it"},
    {"\xEF\xBC\x88", "U+FF08 (FULLWIDTH LEFT PARENTHESIS)", "looks like '(' but is none; type '('"},
    {"\xEF\xBC\x89", "U+FF09 (FULLWIDTH RIGHT PARENTHESIS)",
     "looks like ')' but is none; type ')'"},
};

}  // namespace

std::vector<CheckWarning> LookAlikeFindings(const std::string& text) {
  std::vector<CheckWarning> findings;
  int line = 1;
  // A mark at the very start is no part of the script; anywhere else it is a character.
  const size_t first = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  for (size_t at = first; at < text.size(); ++at) {
    if (text[at] == '\n') {
      ++line;
      continue;
    }
    for (const LookAlike& alike : kLookAlikes) {
      const size_t length = std::strlen(alike.bytes);
      if (text.compare(at, length, alike.bytes) != 0) continue;
      const std::string message =
          std::string("the line holds ") + alike.name + ", which " + alike.means;
      // Looking at the latest finding is enough to report a run of the same character on a line
      // once.
      const bool repeated =
          !findings.empty() && findings.back().line == line && findings.back().message == message;
      if (!repeated) findings.push_back({line, message});
      // The loop's own ++at adds the last byte: a three-byte character found at 10 moves on to 13.
      at += length - 1;
      break;
    }
  }
  return findings;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number the reader takes from the start of word (after a '-'), or 0.
size_t NumberLength(const std::string& word) {
  // "-.5" gives 3, "5." gives 2, "0xFF" gives 1, and a lone "-" gives 0 because it has no digit.
  size_t i = word[0] == '-' ? 1 : 0;
  size_t digits = 0;
  while (i < word.size() && IsDigit(word[i])) ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && IsDigit(word[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    // The exponent is tried with a separate index, so i stays before the "e" when no digit
    // follows: "2e+" gives 1, "2e+3" gives 4.
    size_t j = i + 1;
    if (j < word.size() && (word[j] == '+' || word[j] == '-')) ++j;
    if (j < word.size() && IsDigit(word[j])) {
      while (j < word.size() && IsDigit(word[j])) ++j;
      i = j;
    }
  }
  return i;
}

std::string Shown(double value) {
  char text[40];
  // Seventeen significant digits tell any two doubles apart; with sign, point and exponent the
  // text still fits well within 40 bytes.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A word that starts like a number but holds more: the reader keeps the number and drops the rest.
std::string NumberMessage(const std::string& word) {
  std::string message =
      "'" + word + "' is read as the number " + Shown(ReadNumberToken(word.c_str()));
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  char* end = nullptr;
  const unsigned long long value = hex ? std::strtoull(word.c_str() + 2, &end, 16) : 0;
  // The decimal form is offered only if the whole rest is hexadecimal and below 2^53, where a
  // double holds every integer exactly. "0xFF" suggests 255; "0xFG" stops at the "G" and gets the
  // general message.
  if (hex && end != nullptr && *end == '\0' && value < (1ull << 53)) {
    return message + "; numbers are decimal, so write " + std::to_string(value);
  }
  return message + " (the rest of the word is dropped)";
}

}  // namespace

std::vector<CheckWarning> SkippedWordWarnings(const std::vector<SourceWord>& words,
                                              const std::vector<CheckWarning>& commentLines) {
  std::vector<CheckWarning> warnings;
  size_t comment = 0;
  for (const SourceWord& word : words) {
    while (comment < commentLines.size() && commentLines[comment].line < word.line) ++comment;
    if (comment < commentLines.size() && commentLines[comment].line == word.line) continue;
    if (word.role != WordRole::Operand) continue;
    const char first = word.text[0];
    if (first == '$') continue;
    if (first == '-' || first == '.' || IsDigit(first)) {
      if (NumberLength(word.text) != word.text.size()) {
        warnings.push_back({word.line, NumberMessage(word.text)});
      }
      // A word that starts like a number is done here, so it never also gets the bare-word message
      // below.
      continue;
    }
    std::string message = "'" + word.text + "' is not a number or a variable and is skipped";
    if (IsIdentifier(word.text.c_str())) message += "; did you mean '$" + word.text + "'?";
    warnings.push_back({word.line, message});
  }
  return warnings;
}
