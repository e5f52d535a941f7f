// Names as the module keeps and compares them: the identifier rule of the language, comparison
// without regard to case (ASCII letters only, as scripts write names in any case), and a copy
// the caller owns.
#pragma once

// A letter or "_" first, then letters, digits and "_"; the empty name is not one.
bool IsIdentifier(const char* name);

inline int UpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
bool SameTextIgnoringCase(const char* a, const char* b);

// A copy on the heap, released with free; null without memory.
char* CopyName(const char* name);
