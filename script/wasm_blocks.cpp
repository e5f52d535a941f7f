// Compiling a block to WebAssembly (native_blocks.h), for the browser: a module of one function,
// made in memory and instantiated against the module's own memory and function table
// (PlatformInstallCodeModule), whose place in the table is the entry's function pointer.
//
// The code is made by one walk over the block's tree, which emits each operand where the tree
// walk would evaluate it: WebAssembly's operand stack holds the values under evaluation, and the
// browser's compiler keeps them in registers or its own frame across calls. A variable is read
// from its cell and written to it, except that the entry's inputs, which come as parameters, are
// read from there until the first call that can change a variable or until their variable is
// assigned. "+", "-" and "*" are WebAssembly's own f64 instructions, in the walk's operand order;
// POS is a compare and a select; every other value operation calls its Apply through the table,
// every other call its own handler, the element of an array the function the walk reads it with,
// so that errors, loops and the work budget behave exactly as under the tree walk.
//
// The walk runs twice: once to count the function's bytes, once to write them after the module's
// head, which needs their count.
#include "script/native_blocks.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "script/builtins.h"
#include "script/evaluator.h"
#include "script/script_state.h"
#include "script/wasm_code.h"

#if defined(__EMSCRIPTEN__)
static_assert(kNativeBlocks);

namespace {

// The function's locals: the script, the six inputs, and one double that holds a value between
// the two instructions that use it (never across an operand's evaluation).
constexpr uint32_t kScriptLocal = 0;
constexpr uint32_t kFirstInputLocal = 1;
constexpr uint32_t kScratchLocal = 7;
// A block whose module would be larger is left to the tree walk; no script comes near it.
constexpr int32_t kMaxModuleBytes = 1 << 20;
// Where the memory is shared between threads, the module must import it as shared.
#if defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kSharedMemory = true;
#else
constexpr bool kSharedMemory = false;
#endif

struct WasmCompiler {
  CodeBuffer code;
  Script* script;
  // For each variable, the parameter that still holds its value, or -1.
  int8_t inputLocal[kMaxVariables];
  // Whether the block's loop-pass count has been started (as in native_blocks.cpp: just before
  // the first call that can run a loop, which nothing before it can tell from the top).
  bool passesStarted;
  bool failed;
};

void EmitOperand(WasmCompiler& c, const Operand& operand);

const NativeOperation& NativeOf(const CallNode* node) { return node->builtin->native; }

uint32_t TableIndex(const void* function) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
}

uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The variable's index in the script's cells, or -1 (after failing) for a cell elsewhere.
int VariableIndex(WasmCompiler& c, const double* cell) {
  const int index = NativeVariableIndex(c.script, cell);
  if (index < 0) c.failed = true;
  return index;
}

// Where a cell is from the script's address, which the function has in its first local.
uint32_t CellOffset(const WasmCompiler& c, int index) {
  return static_cast<uint32_t>(NativeCellOffset(c.script, index));
}

void ForgetInputs(WasmCompiler& c) { std::memset(c.inputLocal, -1, sizeof c.inputLocal); }

void EmitLocal(WasmCompiler& c, uint8_t opcode, uint32_t local) {
  EmitByte(c.code, opcode);
  EmitUnsigned(c.code, local);
}

void EmitVariable(WasmCompiler& c, const double* cell) {
  const int index = VariableIndex(c, cell);
  if (index < 0) return;
  if (c.inputLocal[index] >= 0) return EmitLocal(c, kWasmLocalGet, c.inputLocal[index]);
  EmitLocal(c, kWasmLocalGet, kScriptLocal);
  EmitMemoryAccess(c.code, kWasmF64Load, 3, CellOffset(c, index));
}

void StartLoopPasses(WasmCompiler& c) {
  if (c.passesStarted) return;
  c.passesStarted = true;
  EmitI32Const(c.code, AddressOf(&scriptState.loopPasses));
  EmitByte(c.code, kWasmI64Const);
  EmitSigned(c.code, 0);
  EmitMemoryAccess(c.code, kWasmI64Store, 3, 0);
}

// Any call the code does not compute: its own handler, read from the node as the tree walk reads
// it, run as the tree walk runs it.
void EmitHandlerCall(WasmCompiler& c, CallNode* node) {
  // A call that runs the next call of its block itself cannot be run on its own.
  if (node->next != nullptr) {
    c.failed = true;
    return;
  }
  StartLoopPasses(c);
  EmitLocal(c, kWasmLocalGet, kScriptLocal);
  EmitI32Const(c.code, AddressOf(node));
  EmitI32Const(c.code, AddressOf(&node->handler));
  EmitMemoryAccess(c.code, kWasmI32Load, 2, 0);
  EmitCallIndirect(c.code, kWasmHandlerType);
  ForgetInputs(c);
}

// An array element: its value as the tree walk reads it.
void EmitElement(WasmCompiler& c, const Operand& operand) {
  StartLoopPasses(c);
  EmitLocal(c, kWasmLocalGet, kScriptLocal);
  EmitI32Const(c.code, AddressOf(&operand));
  EmitI32Const(c.code, TableIndex(reinterpret_cast<const void*>(&ElementOperandValue)));
  EmitCallIndirect(c.code, kWasmHandlerType);
  ForgetInputs(c);
}

uint8_t OpcodeOf(NativeKind kind) {
  if (kind == NativeKind::Add) return kWasmF64Add;
  if (kind == NativeKind::Subtract) return kWasmF64Subtract;
  return kWasmF64Multiply;
}

// "+", "-" and "*" from the left, each step "a op b" with the value so far as a.
void EmitFold(WasmCompiler& c, const CallNode* node) {
  const uint8_t opcode = OpcodeOf(NativeOf(node).kind);
  EmitOperand(c, node->operands[0]);
  for (int32_t i = 1; i < node->operandCount; ++i) {
    EmitOperand(c, node->operands[i]);
    EmitByte(c.code, opcode);
  }
}

// x >= 0 ? x : 0, which keeps -0 and makes NaN 0.
void EmitPositive(WasmCompiler& c, const CallNode* node) {
  EmitOperand(c, node->operands[0]);
  EmitLocal(c, kWasmLocalTee, kScratchLocal);
  EmitF64Const(c.code, 0.0);
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  EmitF64Const(c.code, 0.0);
  EmitByte(c.code, kWasmF64GreaterOrEqual);
  EmitByte(c.code, kWasmSelect);
}

void EmitApply(WasmCompiler& c, const void* function, uint32_t type) {
  EmitI32Const(c.code, TableIndex(function));
  EmitCallIndirect(c.code, type);
}

void EmitBinaryFold(WasmCompiler& c, const CallNode* node) {
  EmitOperand(c, node->operands[0]);
  for (int32_t i = 1; i < node->operandCount; ++i) {
    EmitOperand(c, node->operands[i]);
    EmitApply(c, reinterpret_cast<const void*>(NativeOf(node).binary), kWasmBinaryType);
  }
}

// The value goes to the cell and stays the call's value.
void EmitSet(WasmCompiler& c, CallNode* node) {
  if (node->operands[0].tag != OperandTag::Variable) return EmitHandlerCall(c, node);
  const int index = VariableIndex(c, node->operands[0].cell);
  if (index < 0) return;
  EmitLocal(c, kWasmLocalGet, kScriptLocal);
  EmitOperand(c, node->operands[1]);
  EmitLocal(c, kWasmLocalTee, kScratchLocal);
  EmitMemoryAccess(c.code, kWasmF64Store, 3, CellOffset(c, index));
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  c.inputLocal[index] = -1;
}

void EmitSequence(WasmCompiler& c, const CallNode* node) {
  if (node->operandCount == 0) return EmitF64Const(c.code, 0.0);
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (i > 0) EmitByte(c.code, kWasmDrop);
    EmitOperand(c, node->operands[i]);
  }
}

void EmitCall(WasmCompiler& c, CallNode* node) {
  const NativeOperation& native = NativeOf(node);
  switch (native.kind) {
    case NativeKind::Add:
    case NativeKind::Subtract:
    case NativeKind::Multiply:
      return EmitFold(c, node);
    case NativeKind::Positive:
      return EmitPositive(c, node);
    case NativeKind::Unary:
      EmitOperand(c, node->operands[0]);
      return EmitApply(c, reinterpret_cast<const void*>(native.unary), kWasmUnaryType);
    case NativeKind::Binary:
      return EmitBinaryFold(c, node);
    case NativeKind::Set:
      return EmitSet(c, node);
    case NativeKind::Sequence:
      return EmitSequence(c, node);
    case NativeKind::OwnHandler:
      break;
  }
  EmitHandlerCall(c, node);
}

void EmitOperand(WasmCompiler& c, const Operand& operand) {
  if (c.failed) return;
  switch (operand.tag) {
    case OperandTag::Number:
      return EmitF64Const(c.code, operand.number);
    case OperandTag::Variable:
      return EmitVariable(c, operand.cell);
    case OperandTag::Call:
      // The compiler gives every value operation at least the operands it reads.
      if (operand.call->operandCount < operand.call->builtin->minOperands) {
        c.failed = true;
        return;
      }
      return EmitCall(c, operand.call);
    case OperandTag::ArrayElement:
      return EmitElement(c, operand);
  }
  c.failed = true;
}

// Stores input k into its cells; its variables are read from the parameter from now on.
void EmitInput(WasmCompiler& c, int k, double* const (&cells)[2]) {
  for (double* cell : cells) {
    if (cell == nullptr) continue;
    const int index = VariableIndex(c, cell);
    if (index < 0) return;
    EmitLocal(c, kWasmLocalGet, kScriptLocal);
    EmitLocal(c, kWasmLocalGet, kFirstInputLocal + k);
    EmitMemoryAccess(c.code, kWasmF64Store, 3, CellOffset(c, index));
    c.inputLocal[index] = static_cast<int8_t>(kFirstInputLocal + k);
  }
}

// The function's body: its one scratch local, the inputs' stores, the block's calls in order,
// the last value returned.
bool EmitBody(WasmCompiler& c, CallNode* block, const NativeEntryCells& inputs) {
  c.passesStarted = false;
  c.failed = false;
  ForgetInputs(c);
  EmitUnsigned(c.code, 1);
  EmitUnsigned(c.code, 1);
  EmitByte(c.code, kWasmF64);
  for (int k = 0; k < kNativeEntryInputs; ++k) EmitInput(c, k, inputs.cells[k]);
  EmitSequence(c, block);
  EmitByte(c.code, kWasmEnd);
  return !c.failed && !c.code.overflowed;
}

}  // namespace

bool CompileNativeEntry(Script* script, CallNode* block, const NativeEntryCells& inputs) {
  FreeNativeCode(script);
  if (block == nullptr || NativeOf(block).kind != NativeKind::Sequence) return false;
  WasmCompiler c{};
  c.script = script;
  if (!EmitBody(c, block, inputs)) return false;
  const uint32_t bodyBytes = static_cast<uint32_t>(c.code.size);
  CodeBuffer head{nullptr, 0, 0, false};
  EmitModuleHead(head, bodyBytes, kSharedMemory);
  const int32_t total = head.size + c.code.size;
  if (total > kMaxModuleBytes) return false;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
  if (bytes == nullptr) return false;
  c.code = CodeBuffer{bytes, 0, total, false};
  EmitModuleHead(c.code, bodyBytes, kSharedMemory);
  const bool written = EmitBody(c, block, inputs) && c.code.size == total;
  const uint32_t entry = written ? PlatformInstallCodeModule(bytes, static_cast<size_t>(total)) : 0;
  std::free(bytes);
  if (entry == 0) return false;
  script->native.entry = reinterpret_cast<NativeEntry>(static_cast<uintptr_t>(entry));
  return true;
}

void FreeNativeCode(Script* script) {
  NativeCode& native = script->native;
  if (native.entry != nullptr)
    PlatformReleaseCodeModule(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(native.entry)));
  native.memory = nullptr;
  native.bytes = 0;
  native.entry = nullptr;
}

#endif
