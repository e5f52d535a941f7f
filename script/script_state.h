// The language's module-wide state, in one record: the source reader with the internal source and
// the token buffer, the compile-message state, the arrays' scratch cell, the rotation matrix, the
// loop-pass count of the block being evaluated, whether errors are shown, and the error hook.
#pragma once

#include <cstdint>
#include <cstdio>

#include "script/errors.h"
#include "script/limits.h"
#include "script/script.h"

struct SourceReader {
  FILE* source;  // the open script file; null when the internal source is read
  char lineBuffer[kLineBufferSize];
  const char* readPosition;  // next character to deliver; null before the first line
  int32_t endFlag;
  int32_t lineCounter;
  int32_t pushedBack;      // one character to deliver before reading on; 0 means none
  int32_t failed;          // set when the reader itself reported a compile error
  int32_t nestingRefused;  // set when the compile met the nesting bound
};

struct InternalSource {
  char text[kInternalSourceSize];
  int32_t pending;
  int32_t tooLong;  // the text handed over did not fit and was refused
};

// The frame's work of the script being counted (work_budget.h).
struct WorkAccount {
  Script* script;     // the script whose work is counted, or null
  int64_t pool;       // steps left of the frame beyond the evaluations' allowances
  int64_t allowance;  // steps left of the evaluation under way
  int32_t outOfWork;  // the pool is spent: every loop of the script ends at once
};

struct ScriptState {
  SourceReader reader;
  InternalSource internal;
  char tokenBuffer[kTokenBufferSize];
  const char* compileSourceName;  // the path, or "Internal", while a compile runs
  double scratchCell;
  // Stand in for a variable beyond a script's 256, or an array that could not be stored.
  double spareCell;
  NumArray spareArray;
  double rotationMatrix[3][3];
  int64_t loopPasses;  // loop passes of the block evaluation under way
  WorkAccount work;
  // Scripts run only by the tree walk, never by native code (native_blocks.h): for tests that
  // compare the two, and for measuring the walk.
  int32_t interpretOnly;
  int32_t debugging;  // errors are shown in the notice (the setting debugScripts)
  ScriptErrorHook errorHook;
  void* errorHookContext;
  NameLookupHook nameLookupHook;
  void* nameLookupHookContext;
};
extern ScriptState scriptState;
