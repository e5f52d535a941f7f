// The source reader and tokenizer: one module-wide reader that delivers a script file or the
// internal source a character at a time, cuts "//" comments, counts lines and splits tokens.
#pragma once

#include <cstdio>

// Makes text the pending internal source for the next compile without a path. A text longer than
// 8191 characters is refused: the next such compile fails with a compile error that says why.
void SetInternalSource(const char* text);

// Starts reading from file (null: the internal source); clears position, end flag, line counter
// and pushed-back character.
void ResetReader(FILE* file);
const char* ReadLine();
int ReadChar();
// What the end of the source means to NextToken: where a new block may start it ends the source
// quietly; anywhere else a token is required and the end is the compile error
// "Unexpected end of file".
constexpr int kEndAllowed = 0;
constexpr int kTokenRequired = 1;
// The next token (valid until the next call), or null at the end of the source or after a
// reader error; required is kEndAllowed or kTokenRequired.
const char* NextToken(int required);
// Set once the reader itself has reported a compile error in this compile.
bool ReaderFailed();
// The number of lines read so far in this compile.
int ReaderLineCounter();
