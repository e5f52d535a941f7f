/*
 * Splits a script into lines and words once, in the constructor, and then answers questions about
 * positions and names from those two lists. Words carry a line counted from 1 and a column in
 * bytes, while the results use lines from 0 and UTF-16 units; SpanOf and LineSpan bridge the two
 * through Utf16Column, which needs the line's text. WordAt and FirstStore return pointers into the
 * object's own word list, so they are valid only while the object lives.
 */
#include "host/rembic/lsp_document.h"

#include <set>

#include "host/rembic/check_kinds.h"

namespace {

// The calls whose first operand is a store (compound assignments and a loop's counter too).
bool StoresIntoFirst(const std::string& call) {
  static const NameSet kStores = {"SET", "=", "+=", "-=", "*=", "/=", "%=", "LOOP"};
  return kStores.count(call) != 0;
}

// Comparing the sizes first spares the edit distance for most pairs of unequal names.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && EditDistance(a, b) == 0;
}

}  // namespace

DocumentText::DocumentText(const std::string& text) : words_(ReadSourceWords(text)) {
  size_t at = 0;
  // The "<=" keeps the empty line after a final newline and gives an empty text one line, so the
  // list is never empty. For "a\n" the lines are "a" and "".
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines_.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // The reader drops a byte-order mark at the very start; its columns leave it out, and so do
  // the editor's, which show no character for it.
  if (!lines_.empty() && lines_[0].rfind("\xEF\xBB\xBF", 0) == 0) lines_[0].erase(0, 3);
}

// Takes a line from 0. A line outside the text gives column 0, and a byte column past the line's
// end counts the whole line.
int DocumentText::Utf16Column(int line, int byteColumn) const {
  if (line < 0 || line >= static_cast<int>(lines_.size())) return 0;
  const std::string& text = lines_[line];
  int units = 0;
  for (int i = 0; i < byteColumn && i < static_cast<int>(text.size()); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // UTF-8 continuation bytes add nothing, and a lead byte from 0xF0 up starts a character that
    // takes two UTF-16 units. An "a" followed by a four-byte emoji is 5 bytes but 1 + 2 = 3 units.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

const SourceWord* DocumentText::WordAt(TextSpot spot) const {
  for (const SourceWord& word : words_) {
    if (word.line - 1 != spot.line || word.role == WordRole::Open || word.role == WordRole::Close)
      continue;
    const TextSpan span = SpanOf(word);
    // The end counts as inside, so a cursor right behind the last letter still finds the word.
    // Where two words touch, the earlier one wins.
    if (spot.character >= span.start.character && spot.character <= span.end.character)
      return &word;
  }
  return nullptr;
}

TextSpan DocumentText::SpanOf(const SourceWord& word) const {
  const int line = word.line - 1;
  // The size is in bytes, like the column, so the sum is a byte column that still has to be
  // converted.
  const int end = word.column + static_cast<int>(word.text.size());
  return {{line, Utf16Column(line, word.column)}, {line, Utf16Column(line, end)}};
}

TextSpan DocumentText::LineSpan(int line) const {
  int index = line - 1;
  if (index >= static_cast<int>(lines_.size())) index = static_cast<int>(lines_.size()) - 1;
  if (index < 0) index = 0;
  const int length = index < static_cast<int>(lines_.size())
                         ? Utf16Column(index, static_cast<int>(lines_[index].size()))
                         : 0;
  return {{index, 0}, {index, length}};
}

const SourceWord* DocumentText::FirstStore(const std::string& dollarName) const {
  // Starts at 1 because a store needs a call's name in front of it.
  for (size_t i = 1; i < words_.size(); ++i) {
    const SourceWord& word = words_[i];
    if (!SameName(word.text, dollarName)) continue;
    // "(set $v" and "(set [$t", the word right after the call's name or after its "[".
    const size_t call = words_[i - 1].text == "[" && i >= 2 ? i - 2 : i - 1;
    // For "(set $v 1)" the word before "$v" is "set", a store. In "(set $a $v)" the word before
    // "$v" is an operand, so that use does not count.
    if (words_[call].role == WordRole::CallName && StoresIntoFirst(words_[call].text)) return &word;
  }
  return nullptr;
}

std::vector<std::string> DocumentText::OwnNames(bool arrays) const {
  std::vector<std::string> names;
  NameSet seen;
  for (const SourceWord& word : words_) {
    const bool array = word.role == WordRole::ArrayName;
    if (array != arrays || word.text.size() < 2 || word.text[0] != '$') continue;
    // Names that are merely read are listed too, since any operand starting with "$" qualifies.
    if (!array && word.role != WordRole::Operand) continue;
    if (seen.insert(word.text).second) names.push_back(word.text);
  }
  return names;
}

std::vector<BlockSpan> DocumentText::Blocks() const {
  std::vector<BlockSpan> blocks;
  int depth = 0;
  const SourceWord* open = nullptr;
  bool blockOpen = false;  // the last block's "(" is still open
  const TextSpot end = LineSpan(static_cast<int>(lines_.size())).end;
  for (const SourceWord& word : words_) {
    // The depth goes up only for an opening bracket, because the role is tested first. The bracket
    // that raises it from 0 is remembered as the start of a possible block.
    if (word.role == WordRole::Open && depth++ == 0) open = &word;
    if (word.role == WordRole::BlockName && depth == 1 && open != nullptr) {
      // The span first runs to the end of the text, which is what a block still being typed keeps;
      // its closing bracket shortens it below.
      blocks.push_back({word.text, {SpanOf(*open).start, end}, SpanOf(word)});
      blockOpen = true;
    }
    // A stray ")" at depth 0 is ignored, so the depth cannot go negative. In "(init (set $v 1))"
    // the first ")" brings it from 2 to 1 and the second to 0, where the block ends.
    if (word.role == WordRole::Close && depth > 0 && --depth == 0) {
      if (blockOpen) blocks.back().whole.end = SpanOf(word).end;
      blockOpen = false;
    }
  }
  return blocks;
}
