// Compiling a block to WebAssembly (native_blocks.h), for the browser: a module of one function,
// made in memory and instantiated against the module's own memory and function table
// (PlatformInstallCodeModule), whose place in the table is the entry's function pointer.
//
// The code is made by one walk over the block's tree, which emits each operand where the tree
// walk would evaluate it: WebAssembly's operand stack holds the values under evaluation, and the
// browser's compiler keeps them in registers or its own frame across calls. A variable is read
// from its cell and written to it, except that the entry's inputs, which come as parameters, are
// read from there until the first call that can change a variable or until their variable is
// assigned. "+", "-", "*", the comparisons, ABS, NEG and IF are WebAssembly's own instructions, the
// arithmetic in the walk's operand order;
// WebAssembly leaves the sign and payload of their NaNs open, but a SET stores the one kept NaN for
// any of them, as the walk does (kept_value.h), so that no variable's bits depend on it. POS is a
// compare and a select; every other value operation calls its Apply through the table,
// every other call its own handler, the element of an array the function the walk reads it with,
// so that errors, loops and the work budget behave exactly as under the tree walk.
//
// A block that calls nothing out also gets a row entry (NativeRow), a second function that runs the
// fill's loop over a run of a map row, the block inline.
//
// The walk runs three times: once to count the functions' bytes, once to count the module's, once
// to write them.
#include "script/native_blocks.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "script/builtins.h"
#include "script/evaluator.h"
#include "script/kept_value.h"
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

// A function body starts with no pass begun, no failure and no input held in a local.
void StartBody(WasmCompiler& c) {
  c.passesStarted = false;
  c.failed = false;
  ForgetInputs(c);
}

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

// The value on top, x, as x >= 0 ? x : 0, which keeps -0 and makes NaN 0.
void EmitNotBelowZero(WasmCompiler& c) {
  EmitLocal(c, kWasmLocalTee, kScratchLocal);
  EmitF64Const(c.code, 0.0);
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  EmitF64Const(c.code, 0.0);
  EmitByte(c.code, kWasmF64GreaterOrEqual);
  EmitByte(c.code, kWasmSelect);
}

void EmitPositive(WasmCompiler& c, const CallNode* node) {
  EmitOperand(c, node->operands[0]);
  EmitNotBelowZero(c);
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

// The value on top as a script keeps it: a NaN of any sign or payload becomes the one kept NaN,
// by a select on the value's compare with itself.
void EmitKeptValue(WasmCompiler& c) {
  EmitLocal(c, kWasmLocalTee, kScratchLocal);
  EmitF64Bits(c.code, kKeptNanBits);
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  EmitByte(c.code, kWasmF64Equal);
  EmitByte(c.code, kWasmSelect);
}

// The value, as kept, goes to the cell and stays the call's value.
void EmitSet(WasmCompiler& c, CallNode* node) {
  if (node->operands[0].tag != OperandTag::Variable) return EmitHandlerCall(c, node);
  const int index = VariableIndex(c, node->operands[0].cell);
  if (index < 0) return;
  EmitLocal(c, kWasmLocalGet, kScriptLocal);
  EmitOperand(c, node->operands[1]);
  EmitKeptValue(c);
  EmitLocal(c, kWasmLocalTee, kScratchLocal);
  EmitMemoryAccess(c.code, kWasmF64Store, 3, CellOffset(c, index));
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  c.inputLocal[index] = -1;
}

uint8_t CompareOpcode(NativeRelation relation) {
  switch (relation) {
    case NativeRelation::Less:
      return kWasmF64Less;
    case NativeRelation::LessEqual:
      return kWasmF64LessOrEqual;
    case NativeRelation::Greater:
      return kWasmF64Greater;
    case NativeRelation::GreaterEqual:
      return kWasmF64GreaterOrEqual;
    case NativeRelation::Equal:
      return kWasmF64Equal;
    case NativeRelation::NotEqual:
      break;
  }
  return kWasmF64NotEqual;
}

// A comparison of two operands: exactly 1 or 0, as its Apply gives. WebAssembly's compares hold
// for a NaN only in "!=", as C++'s do.
void EmitCompare(WasmCompiler& c, const CallNode* node) {
  if (node->operandCount != 2) {
    c.failed = true;
    return;
  }
  EmitOperand(c, node->operands[0]);
  EmitOperand(c, node->operands[1]);
  EmitByte(c.code, CompareOpcode(NativeOf(node).relation));
  EmitByte(c.code, kWasmF64FromUnsigned);
}

// "IF": the condition against 0 (a NaN is not 0), then the first branch or the second (0 without
// one). A parameter stays in use for its variable after the IF only where both branches leave it
// so; the loop-pass count is started before the branches when either calls out, as on every path
// through them.
void EmitIf(WasmCompiler& c, const CallNode* node) {
  if (NativeCallsOut(Operand{OperandTag::Call, 0, {.call = const_cast<CallNode*>(node)}}))
    StartLoopPasses(c);
  EmitOperand(c, node->operands[0]);
  EmitF64Const(c.code, 0.0);
  EmitByte(c.code, kWasmF64NotEqual);
  EmitByte(c.code, kWasmIf);
  EmitByte(c.code, kWasmF64);
  int8_t before[kMaxVariables];
  std::memcpy(before, c.inputLocal, sizeof before);
  EmitOperand(c, node->operands[1]);
  int8_t afterFirst[kMaxVariables];
  std::memcpy(afterFirst, c.inputLocal, sizeof afterFirst);
  EmitByte(c.code, kWasmElse);
  std::memcpy(c.inputLocal, before, sizeof before);
  if (node->operandCount > 2)
    EmitOperand(c, node->operands[2]);
  else
    EmitF64Const(c.code, 0.0);
  EmitByte(c.code, kWasmEnd);
  for (int i = 0; i < kMaxVariables; ++i)
    if (c.inputLocal[i] != afterFirst[i]) c.inputLocal[i] = -1;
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
    case NativeKind::If:
      return EmitIf(c, node);
    case NativeKind::Compare:
      return EmitCompare(c, node);
    case NativeKind::Absolute:
    case NativeKind::Negate:
      // The sign bit cleared or flipped, whatever the value, NaNs included.
      EmitOperand(c, node->operands[0]);
      return EmitByte(c.code,
                      native.kind == NativeKind::Negate ? kWasmF64Negate : kWasmF64Absolute);
    case NativeKind::Wrap:
      if (node->operandCount != 1) break;
      EmitOperand(c, node->operands[0]);
      return EmitApply(c, reinterpret_cast<const void*>(native.unary), kWasmUnaryType);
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

// Stores an input, which is in local, into its cells; its variables are read from the local from
// now on.
void EmitInput(WasmCompiler& c, uint32_t local, double* const (&cells)[2]) {
  for (double* cell : cells) {
    if (cell == nullptr) continue;
    const int index = VariableIndex(c, cell);
    if (index < 0) return;
    EmitLocal(c, kWasmLocalGet, kScriptLocal);
    EmitLocal(c, kWasmLocalGet, local);
    EmitMemoryAccess(c.code, kWasmF64Store, 3, CellOffset(c, index));
    c.inputLocal[index] = static_cast<int8_t>(local);
  }
}

// The entry's body: its one scratch local, the inputs' stores, the block's calls in order, the
// last value returned.
bool EmitEntryBody(WasmCompiler& c, CallNode* block, const NativeEntryCells& inputs) {
  StartBody(c);
  EmitUnsigned(c.code, 1);
  EmitUnsigned(c.code, 1);
  EmitByte(c.code, kWasmF64);
  for (int k = 0; k < kNativeEntryInputs; ++k) EmitInput(c, kFirstInputLocal + k, inputs.cells[k]);
  EmitSequence(c, block);
  EmitByte(c.code, kWasmEnd);
  return !c.failed && !c.code.overflowed;
}

// The row entry's locals: the script and the row (parameters), the column and the entry pointer,
// then x, y, one unused double and the scratch one, which keeps its place from the entry.
constexpr uint32_t kRowLocal = 1;
constexpr uint32_t kColumnLocal = 2;
constexpr uint32_t kEntriesLocal = 3;
constexpr uint32_t kRowXLocal = 4;
constexpr uint32_t kRowYLocal = 5;
static_assert(kScratchLocal == kRowYLocal + 2);

void EmitRowField(WasmCompiler& c, uint8_t opcode, size_t offset) {
  EmitLocal(c, kWasmLocalGet, kRowLocal);
  EmitMemoryAccess(c.code, opcode, opcode == kWasmI32Load ? 2 : 3, static_cast<uint32_t>(offset));
}

// One source of the row entry's pixel, from its cell, as the fill computes it: back to pixels,
// into the picture (below 0 and NaN to 0, beyond last to last) and to 16.16, truncated; stored
// into the entry's half at half.
void EmitRowSource(WasmCompiler& c, const double* cell, size_t scale, size_t centre, size_t last,
                   uint32_t half) {
  const int index = VariableIndex(c, cell);
  if (index < 0) return;
  EmitLocal(c, kWasmLocalGet, kEntriesLocal);
  EmitLocal(c, kWasmLocalGet, kScriptLocal);
  EmitMemoryAccess(c.code, kWasmF64Load, 3, CellOffset(c, index));
  EmitRowField(c, kWasmF64Load, scale);
  EmitByte(c.code, kWasmF64Multiply);
  EmitRowField(c, kWasmF64Load, centre);
  EmitByte(c.code, kWasmF64Add);
  EmitNotBelowZero(c);
  // p > last ? last : p
  EmitLocal(c, kWasmLocalSet, kScratchLocal);
  EmitRowField(c, kWasmF64Load, last);
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  EmitLocal(c, kWasmLocalGet, kScratchLocal);
  EmitRowField(c, kWasmF64Load, last);
  EmitByte(c.code, kWasmF64Greater);
  EmitByte(c.code, kWasmSelect);
  // Inside the picture, p x 65536 is below 2^31: the saturating truncation is the plain one.
  EmitF64Const(c.code, 65536.0);
  EmitByte(c.code, kWasmF64Multiply);
  EmitByte(c.code, kWasmPrefixFC);
  EmitUnsigned(c.code, kWasmI32TruncateSaturated);
  EmitMemoryAccess(c.code, kWasmI32Store, 2, half);
}

void EmitAddToLocal(WasmCompiler& c, uint32_t local, int32_t value) {
  EmitLocal(c, kWasmLocalGet, local);
  EmitI32Const(c.code, static_cast<uint32_t>(value));
  EmitByte(c.code, kWasmI32Add);
  EmitLocal(c, kWasmLocalSet, local);
}

// The row entry's body (NativeRow): for each column up to the end, x and y into the first two
// inputs' cells, the block, and both sources into the next entry; the column and the entry
// pointer go back into the row at the end.
bool EmitRowBody(WasmCompiler& c, CallNode* block, const NativeEntryCells& inputs) {
  StartBody(c);
  EmitUnsigned(c.code, 2);
  EmitUnsigned(c.code, 2);
  EmitByte(c.code, kWasmI32);
  EmitUnsigned(c.code, 4);
  EmitByte(c.code, kWasmF64);
  EmitRowField(c, kWasmI32Load, offsetof(NativeRow, column));
  EmitLocal(c, kWasmLocalSet, kColumnLocal);
  EmitRowField(c, kWasmI32Load, offsetof(NativeRow, entries));
  EmitLocal(c, kWasmLocalSet, kEntriesLocal);
  EmitByte(c.code, kWasmBlock);
  EmitByte(c.code, kWasmEmptyType);
  EmitByte(c.code, kWasmLoop);
  EmitByte(c.code, kWasmEmptyType);
  EmitLocal(c, kWasmLocalGet, kColumnLocal);
  EmitRowField(c, kWasmI32Load, offsetof(NativeRow, end));
  EmitByte(c.code, kWasmI32GreaterOrEqual);
  EmitByte(c.code, kWasmBranchIf);
  EmitUnsigned(c.code, 1);
  // x = (column - centre column) / scaleX, y as the row has it.
  EmitLocal(c, kWasmLocalGet, kColumnLocal);
  EmitRowField(c, kWasmI32Load, offsetof(NativeRow, centreColumn));
  EmitByte(c.code, kWasmI32Subtract);
  EmitByte(c.code, kWasmF64FromSigned);
  EmitRowField(c, kWasmF64Load, offsetof(NativeRow, scaleX));
  EmitByte(c.code, kWasmF64Divide);
  EmitLocal(c, kWasmLocalSet, kRowXLocal);
  EmitRowField(c, kWasmF64Load, offsetof(NativeRow, y));
  EmitLocal(c, kWasmLocalSet, kRowYLocal);
  ForgetInputs(c);
  EmitInput(c, kRowXLocal, inputs.cells[0]);
  EmitInput(c, kRowYLocal, inputs.cells[1]);
  EmitSequence(c, block);
  EmitByte(c.code, kWasmDrop);
  EmitRowSource(c, inputs.sources[0], offsetof(NativeRow, scaleX), offsetof(NativeRow, centreX),
                offsetof(NativeRow, lastX), 0);
  EmitRowSource(c, inputs.sources[1], offsetof(NativeRow, scaleY), offsetof(NativeRow, centreY),
                offsetof(NativeRow, lastY), 4);
  EmitAddToLocal(c, kEntriesLocal, 8);
  EmitAddToLocal(c, kColumnLocal, 1);
  EmitByte(c.code, kWasmBranch);
  EmitUnsigned(c.code, 0);
  EmitByte(c.code, kWasmEnd);
  EmitByte(c.code, kWasmEnd);
  EmitLocal(c, kWasmLocalGet, kRowLocal);
  EmitLocal(c, kWasmLocalGet, kColumnLocal);
  EmitMemoryAccess(c.code, kWasmI32Store, 2, offsetof(NativeRow, column));
  EmitLocal(c, kWasmLocalGet, kRowLocal);
  EmitLocal(c, kWasmLocalGet, kEntriesLocal);
  EmitMemoryAccess(c.code, kWasmI32Store, 2, offsetof(NativeRow, entries));
  EmitByte(c.code, kWasmEnd);
  return !c.failed && !c.code.overflowed;
}

// The module's bytes: its head, the entry's body, and the row entry's after its size.
bool EmitModule(WasmCompiler& c, CallNode* block, const NativeEntryCells& inputs,
                uint32_t entryBytes, uint32_t rowBytes) {
  EmitModuleHead(c.code, entryBytes, rowBytes, kSharedMemory);
  if (!EmitEntryBody(c, block, inputs)) return false;
  if (rowBytes == 0) return true;
  EmitUnsigned(c.code, rowBytes);
  return EmitRowBody(c, block, inputs);
}

}  // namespace

bool CompileNativeEntry(Script* script, CallNode* block, const NativeEntryCells& inputs) {
  FreeNativeCode(script);
  if (block == nullptr || NativeOf(block).kind != NativeKind::Sequence) return false;
  WasmCompiler c{};
  c.script = script;
  if (!EmitEntryBody(c, block, inputs)) return false;
  const uint32_t entryBytes = static_cast<uint32_t>(c.code.size);
  c.code = CodeBuffer{nullptr, 0, 0, false};
  const bool row = NativeRowEntryPossible(block, inputs) && EmitRowBody(c, block, inputs);
  const uint32_t rowBytes = row ? static_cast<uint32_t>(c.code.size) : 0;
  c.code = CodeBuffer{nullptr, 0, 0, false};
  if (!EmitModule(c, block, inputs, entryBytes, rowBytes) || c.code.size > kMaxModuleBytes)
    return false;
  const int32_t total = c.code.size;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
  if (bytes == nullptr) return false;
  c.code = CodeBuffer{bytes, 0, total, false};
  const bool written = EmitModule(c, block, inputs, entryBytes, rowBytes) && c.code.size == total;
  uint32_t rowIndex = 0;
  const uint32_t entry =
      written ? PlatformInstallCodeModule(bytes, static_cast<size_t>(total), &rowIndex) : 0;
  std::free(bytes);
  if (entry == 0) return false;
  script->native.entry = reinterpret_cast<NativeEntry>(static_cast<uintptr_t>(entry));
  if (rowIndex != 0)
    script->native.row = reinterpret_cast<NativeRowEntry>(static_cast<uintptr_t>(rowIndex));
  return true;
}

void FreeNativeCode(Script* script) {
  NativeCode& native = script->native;
  if (native.entry != nullptr)
    PlatformReleaseCodeModule(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(native.entry)));
  if (native.row != nullptr)
    PlatformReleaseCodeModule(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(native.row)));
  native.memory = nullptr;
  native.bytes = 0;
  native.entry = nullptr;
  native.row = nullptr;
}

#endif
