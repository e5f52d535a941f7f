// The bits a move block leaves, printed the same way in the page and natively, so that the
// browser tests can hold the page's WebAssembly and tree walk to the Linux build's machine code and
// tree walk on the same script: NaNs included, whose sign and payload show only in the bits.
#pragma once

#include <cstdio>

// Compiles text as a move script twice in a module put back to its state at load, once for the
// tree walk and once for the native entry, and runs a few points through each; prints per path
// and point a line "walk|entry X Y BITS...": the point, then the source and every variable in hex.
// Returns false when the script does not compile.
bool PrintMoveBlockBits(const char* text, FILE* out);
