#include "script/kind_binding.h"

void BeginKindBinding(Script* script) {
  SetVariable(script, "Pi", kPi);
  RunBlock(script, "init");
}

int32_t ScriptFlag(double value) { return value != 0 && value == value ? 1 : 0; }

int32_t ReadScriptFlag(Script* script, const char* name) {
  return ScriptFlag(GetVariable(script, name));
}
