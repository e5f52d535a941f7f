// The compiler's entry for tools and the fuzzer, besides CompileScript (script.h).
#pragma once

#include <cstdio>

#include "script/script.h"

// Compiles an open stream as CompileScript compiles a file, naming the source sourceName in
// compile messages; the stream stays open.
Script* CompileScriptStream(FILE* stream, const char* sourceName);
