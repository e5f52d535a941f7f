// Fuzz target: compiles arbitrary bytes as a script (as a file, or as the internal source when
// the first byte is odd and the text fits) and, when it compiles, evaluates each of its blocks
// once, within one frame's work as a layer would. Errors are reported to nobody; "ECHO" output is
// dropped. Where the build has native blocks, a second copy of the script runs each block through
// a native entry instead (given the move block's six inputs), and every variable and array element
// must end with the same bits as under the tree walk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/random.h"
#include "script/compiler.h"
#include "script/evaluator.h"
#include "script/native_blocks.h"
#include "script/reader.h"
#include "script/script.h"
#include "script/script_state.h"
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

// The inputs every block is given, as the move layer gives a pixel's: X and SrcX, Y and SrcY,
// Radius, SrcRadius, Theta, SrcTheta.
const double kInputs[kNativeEntryInputs] = {
    0.375, -0.625, 0.7288689868556626, 0.75, -1.0303768265243125, 2.5};

NativeEntryCells InputCells(Script* script) {
  auto cell = [script](const char* name) { return FindOrCreateVariable(script, name); };
  return NativeEntryCells{{{cell("x"), cell("srcX")},
                           {cell("y"), cell("srcY")},
                           {cell("radius"), nullptr},
                           {cell("srcRadius"), nullptr},
                           {cell("theta"), nullptr},
                           {cell("srcTheta"), nullptr}},
                          {nullptr, nullptr}};
}

void StoreInputs(const NativeEntryCells& cells) {
  for (int k = 0; k < kNativeEntryInputs; ++k)
    for (double* cell : cells.cells[k])
      if (cell != nullptr) *cell = kInputs[k];
}

// Every block once with the inputs, by the walk or, where one compiles, by a native entry.
void EvaluateBlocks(Script* script, bool native) {
  const NativeEntryCells cells = InputCells(script);
  BeginFrameWork(script, 64, 48);
  for (int32_t i = 0; i < script->blockCount; ++i) {
    CallNode* block = script->blockCalls[i];
    if (native) CompileNativeEntry(script, block, cells);
    const NativeEntry entry = script->native.entry;
    if (entry == nullptr) {
      StoreInputs(cells);
      EvaluateWithinWork(script, block);
    } else if (BeginEvaluationWithinWork(script, block)) {
      entry(script, kInputs[0], kInputs[1], kInputs[2], kInputs[3], kInputs[4], kInputs[5]);
    } else {
      StoreInputs(cells);
    }
  }
  EndFrameWork(script);
}

bool SameBits(const double* a, const double* b, int32_t count) {
  return count <= 0 || std::memcmp(a, b, sizeof(double) * static_cast<size_t>(count)) == 0;
}

// The two copies hold the same variables and arrays, bit for bit.
bool SameState(const Script* a, const Script* b) {
  if (a->variableCount != b->variableCount) return false;
  if (!SameBits(a->variables, b->variables, a->variableCount)) return false;
  const Symbol* s = a->symbols;
  const Symbol* t = b->symbols;
  for (; s != nullptr && t != nullptr; s = s->next, t = t->next) {
    if (s->kind != t->kind || s->kind != SymbolKind::Array) continue;
    if (s->array->capacity != t->array->capacity) return false;
    if (!SameBits(s->array->elements, t->array->elements, s->array->capacity)) return false;
  }
  return s == nullptr && t == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  PlatformSetEchoHandler(DropEcho, nullptr);
  ResetScriptState();
  SeedRandom(1);
  Script* script = CompileInput(data, size);
  if (script == nullptr) return 0;
  Script* copy = kNativeBlocks ? CompileInput(data, size) : nullptr;
  // The random generator and the language's module-wide state (the rotation matrix, the spare
  // cells) start the same for both copies.
  static ScriptState start;
  start = scriptState;
  SeedRandom(2);
  EvaluateBlocks(script, false);
  GetVariable(script, "x");
  if (copy != nullptr) {
    scriptState = start;
    SeedRandom(2);
    EvaluateBlocks(copy, true);
    if (!SameState(script, copy)) __builtin_trap();
    FreeScript(copy);
  }
  FreeScript(script);
  return 0;
}
