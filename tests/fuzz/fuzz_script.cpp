// Fuzz target: compiles arbitrary bytes as a script (as a file, or as the internal source when
// the first byte is odd and the text fits) and, when it compiles, evaluates each of its blocks
// once, within one frame's work as a layer would. Errors are reported to nobody; "ECHO" output is
// dropped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/random.h"
#include "script/compiler.h"
#include "script/evaluator.h"
#include "script/reader.h"
#include "script/script.h"
#include "script/work_budget.h"

namespace {

void DropEcho(const char*, void*) {}

Script* CompileInput(const uint8_t* data, size_t size) {
  if (size > 0 && (data[0] & 1) != 0 && size < 8192) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    SetInternalSource(text.data());
    return CompileScript(nullptr);
  }
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return nullptr;
  Script* script = CompileScriptStream(stream, "fuzz");
  std::fclose(stream);
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  PlatformSetEchoHandler(DropEcho, nullptr);
  ResetScriptState();
  SeedRandom(1);
  Script* script = CompileInput(data, size);
  if (script != nullptr) {
    BeginFrameWork(script, 64, 48);
    for (int32_t i = 0; i < script->blockCount; ++i)
      EvaluateWithinWork(script, script->blockCalls[i]);
    EndFrameWork(script);
    GetVariable(script, "x");
    FreeScript(script);
  }
  return 0;
}
