// The checker's own pass over a script's text, beside the compiled script: the words as the
// module's reader splits them, each with its line and the part it plays, so that the checker can
// name what the compiler passes over without a word (a bare word, "0xFF") and point at the place
// of a fault the compiler only notices at the end ("Unexpected end of file"). It works on the text
// alone (no files, no printing), so the language server and the browser page use it as the tool
// does.
#pragma once

#include <string>
#include <vector>

#include "host/rembic/check_warnings.h"

// What a word is to the compiler.
enum class WordRole {
  Open,       // "(" or "["
  Close,      // ")" or "]"
  Keyword,    // "declare" after a top-level "("
  BlockName,  // the name after it
  CallName,   // the word after a "(" inside a block
  ArrayName,  // the word after a "["
  Operand,    // anything else: a number, a variable, or a word the compiler skips
  Stray,      // a word outside every block, where the compiler expects a "("
};

struct SourceWord {
  std::string text;
  int line;    // from 1, as the reader counts
  int column;  // byte offset within the line, from 0
  WordRole role;
};

// The words of text by the reader's rules: a byte-order mark at the very start dropped, "//" to
// the end of the line cut, words split at blanks and brackets.
std::vector<SourceWord> ReadSourceWords(const std::string& text);

// When more brackets open than close: the "(" or "[" most likely never closed, a bracket of a line
// inside a block that stays open while the next line starts no further right, else the innermost
// one still open at the end of the text. Null when every bracket is closed.
const SourceWord* UnclosedBracket(const std::vector<SourceWord>& words);

// Lines that start with ";", "#" or "/*", which are comments elsewhere but script words here.
std::vector<CheckWarning> CommentStyleFindings(const std::string& text);

// Invisible and look-alike characters (a no-break space, a minus sign U+2212, a byte-order mark
// inside the text, ...) named by code point, one finding per character and line.
std::vector<CheckWarning> LookAlikeFindings(const std::string& text);

// Operands that the compiler passes over or reads otherwise than they look: a bare word (meant as
// a variable, most likely) and a number followed by more ("0xFF" is read as 0). Lines in
// commentLines (the lines of CommentStyleFindings) are passed over: their words have a warning.
std::vector<CheckWarning> SkippedWordWarnings(const std::vector<SourceWord>& words,
                                              const std::vector<CheckWarning>& commentLines);
