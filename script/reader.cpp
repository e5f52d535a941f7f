// The source reader and tokenizer.
#include "script/reader.h"

#include <cstring>

#include "script/script.h"
#include "script/script_state.h"

// No text at all is taken as an empty one.
void SetInternalSource(const char* text) {
  InternalSource& internal = scriptState.internal;
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  internal.tooLong = length >= sizeof internal.text;
  if (internal.tooLong) {
    internal.text[0] = '\0';
  } else {
    std::memcpy(internal.text, text, length + 1);
  }
  internal.pending = 1;
}

void ResetReader(FILE* file) {
  SourceReader& reader = scriptState.reader;
  reader.source = file;
  reader.readPosition = nullptr;
  reader.endFlag = 0;
  reader.lineCounter = 0;
  reader.pushedBack = 0;
  reader.failed = 0;
  reader.nestingRefused = 0;
}

bool ReaderFailed() { return scriptState.reader.failed != 0; }

namespace {

// Ends the source after a reader error that has been reported.
void FailReader() {
  scriptState.reader.failed = 1;
  scriptState.reader.endFlag = 1;
}

// Takes the pending internal text as one line. Returns false at the end of the source.
bool TakeInternalText(SourceReader& reader) {
  InternalSource& internal = scriptState.internal;
  if (!internal.pending) return false;
  internal.pending = 0;
  if (internal.tooLong) {
    ReportCompileError("Script text too long (more than %d characters)", kInternalSourceSize - 1);
    FailReader();
    return false;
  }
  std::memcpy(reader.lineBuffer, internal.text, sizeof reader.lineBuffer);
  return true;
}

// Editors on Windows write a UTF-8 byte-order mark at the start of a text file. It is no part of
// the script: the reader drops it there, before the first line, so that it neither starts the
// first word nor takes room in the first piece of the line. Anywhere else it stays three ordinary
// word characters.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kByteOrderMarkLength = sizeof kByteOrderMark - 1;

// Reads the first bytes of a file while they match the byte-order mark. Bytes that only began
// like one are kept at the start of the line buffer (the byte that differed is put back); returns
// how many were kept, 0 when the whole mark was dropped.
int SkipByteOrderMark(SourceReader& reader) {
  int matched = 0;
  while (matched < kByteOrderMarkLength) {
    const int c = std::getc(reader.source);
    if (c == EOF) return matched;
    if (c != static_cast<unsigned char>(kByteOrderMark[matched])) {
      std::ungetc(c, reader.source);
      return matched;
    }
    reader.lineBuffer[matched++] = static_cast<char>(c);
  }
  return 0;
}

// Reads one piece of a file line, at most kLineReadSize - 1 characters, the line's end character
// included when it fits. A NUL byte would silently end the line and glue its last word to the
// next line, so it is refused with a compile error. Returns false at the end of the file. The
// first piece of a file (no line counted yet) starts after a byte-order mark.
bool ReadFilePiece(SourceReader& reader) {
  int length = reader.lineCounter == 0 ? SkipByteOrderMark(reader) : 0;
  bool sawNul = false;
  while (length < kLineReadSize - 1) {
    const int c = std::getc(reader.source);
    if (c == EOF) break;
    if (c == 0) sawNul = true;
    reader.lineBuffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  reader.lineBuffer[length] = '\0';
  if (length == 0) return false;
  if (sawNul) {
    reader.lineCounter += 1;
    ReportCompileError("NUL byte in the line");
    FailReader();
    return false;
  }
  return true;
}

void CutComment(char* line) {
  char* comment = std::strstr(line, "//");
  if (comment != nullptr) *comment = '\0';
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsBracket(int c) { return c == '(' || c == ')' || c == '[' || c == ']'; }

}  // namespace

const char* ReadLine() {
  SourceReader& reader = scriptState.reader;
  if (reader.endFlag) return nullptr;
  const bool got = reader.source == nullptr ? TakeInternalText(reader) : ReadFilePiece(reader);
  if (!got) {
    reader.endFlag = 1;
    return nullptr;
  }
  CutComment(reader.lineBuffer);
  reader.lineCounter += 1;
  reader.readPosition = reader.lineBuffer;
  return reader.lineBuffer;
}

int ReadChar() {
  SourceReader& reader = scriptState.reader;
  if (reader.pushedBack != 0) {
    const int c = reader.pushedBack;
    reader.pushedBack = 0;
    return c;
  }
  while (!reader.endFlag) {
    if (reader.readPosition != nullptr && *reader.readPosition != '\0') {
      return static_cast<signed char>(*reader.readPosition++);
    }
    ReadLine();
  }
  return 0;
}

// A word longer than the token buffer holds is refused with a compile error.
const char* NextToken(int required) {
  SourceReader& reader = scriptState.reader;
  char* token = scriptState.tokenBuffer;
  int c = ReadChar();
  while (!reader.endFlag && IsSpace(c)) c = ReadChar();
  if (reader.endFlag) {
    if (required && !reader.failed) ReportCompileError("Unexpected end of file");
    return nullptr;
  }
  token[0] = static_cast<char>(c);
  token[1] = '\0';
  if (IsBracket(c)) return token;
  int length = 1;
  for (;;) {
    c = ReadChar();
    if (reader.endFlag) break;
    if (IsSpace(c) || IsBracket(c)) {
      reader.pushedBack = c;
      break;
    }
    if (length == kTokenBufferSize - 1) {
      ReportCompileError("Word too long (more than %d characters)", kTokenBufferSize - 1);
      FailReader();
      return nullptr;
    }
    token[length++] = static_cast<char>(c);
  }
  token[length] = '\0';
  return token;
}

int ReaderLineCounter() { return scriptState.reader.lineCounter; }
