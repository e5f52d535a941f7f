// What the language server finds in a document's text: the word at a position, the first store of
// a variable or array, the blocks with their extent, and the conversion of the reader's byte
// columns to the protocol's UTF-16 ones.
#pragma once

#include <string>
#include <vector>

#include "host/rembic/check_source.h"

struct TextSpot {
  int line;       // from 0, as the protocol counts
  int character;  // UTF-16 code units from the line's start
};

struct TextSpan {
  TextSpot start;
  TextSpot end;
};

struct BlockSpan {
  std::string name;
  TextSpan whole;  // from its "(" to its ")", or to the end of the text
  TextSpan name_;  // the block's name
};

class DocumentText {
 public:
  explicit DocumentText(const std::string& text);

  // The word under spot (a bracket is no word), or null.
  const SourceWord* WordAt(TextSpot spot) const;
  // Where a word starts and ends.
  TextSpan SpanOf(const SourceWord& word) const;
  // The whole of a line (line from 1, as the checker counts); a line past the end is the last.
  TextSpan LineSpan(int line) const;
  // The first word that stores into the variable or array "$name" (in any case), or null.
  const SourceWord* FirstStore(const std::string& dollarName) const;
  // The script's own "$" names, each once in the spelling first written, arrays apart.
  std::vector<std::string> OwnNames(bool arrays) const;
  std::vector<BlockSpan> Blocks() const;

 private:
  int Utf16Column(int line, int byteColumn) const;
  std::vector<std::string> lines_;
  std::vector<SourceWord> words_;
};
