// Placeholder until the language lands: nothing compiles.
#include <cmath>

#include "script/script.h"

// Answers the script calls with fixed results, null for a compiled script, block or array and -1
// for a run; ToInt32 alone does real conversion.
Script* CompileScript(const char*) { return nullptr; }
double* FindOrCreateVariable(Script* script, const char*) { return &script->variables[0]; }
NumArray* FindOrCreateArray(Script*, const char*) { return nullptr; }
void SetVariable(Script*, const char*, double) {}
double GetVariable(Script*, const char*) { return 0; }
int RunBlock(Script*, const char*) { return -1; }
CallNode* FindBlock(Script*, const char*) { return nullptr; }
void FreeScript(Script*) {}
void ReportCompileError(const char*, ...) {}
void ReportRuntimeError(const char*, ...) {}
int32_t ToInt32(double value) {
  // The negated comparison also catches NaN, which like magnitudes from 2^63 up would make the
  // int64 cast undefined.
  if (!(std::fabs(value) < 9223372036854775808.0)) return 0;
  // Drops the fraction, then keeps the low 32 bits: 4294967297.0 gives 1, 2147483648.0 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}
void ResetScriptState() {}
