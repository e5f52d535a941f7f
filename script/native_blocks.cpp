// Compiling a block to machine code (native_blocks.h), for x86-64 (the System V calling
// convention) and for 32-bit x86 on Windows (the module's own: handlers take the script and the
// node in eax and edx, the Apply functions their doubles in xmm0 and xmm1, and both return in
// xmm0).
//
// The code is made by one walk over the block's tree, which emits each operand where the tree
// walk would evaluate it. A value under evaluation lives in one of xmm0..xmm7, which form a stack:
// an operand is computed into register r while the registers below r hold the values still
// needed. A call out of the code (an Apply, a handler) would destroy them, so they are stored in
// the frame around it and loaded again after. The entry's inputs stay in xmm8..xmm13 until the
// first call out or until their variable is assigned; until then a read of such a variable takes
// the register instead of the cell, which holds the same value. 32-bit x86 has only xmm0..xmm7, so
// there the inputs are read from their cells.
//
// The order of evaluation is the tree walk's, with one liberty: in "a op b" where a is a number or
// a variable and b is a call that can change no variable (only value operations of numbers and
// variables, however deep), a is read after b is computed. Nothing can tell the difference, and it
// saves storing and reloading b's registers around the calls in b.
//
// The walk runs three times: twice to count the code's bytes and numbers (the first also finds the
// frame the calls need), once to write them into the memory that the count sized. The numbers
// follow the code on pages that are read-only, each where an instruction finds it relative to
// itself (or at its address, on 32-bit x86).
#include "script/native_blocks.h"

#include <cstring>

#include "platform/platform.h"
#include "script/builtins.h"
#include "script/script_state.h"
#include "script/x86_code.h"

#if (defined(__x86_64__) && !defined(_WIN32)) || (defined(__i386__) && defined(_WIN32))
static_assert(kNativeBlocks);

namespace {

// xmm0..xmm7 hold values under evaluation; an expression that needs more is left to the tree
// walk (no shipped move script needs that many).
constexpr int kValueRegisters = 8;
#if defined(__x86_64__)
// xmm8..xmm13 hold the entry's inputs.
constexpr bool kInputsInRegisters = true;
constexpr int kFirstInputRegister = 8;
// Where a call takes its first two word arguments: in registers, for handlers and other functions
// alike.
constexpr int kFirstArgument = kRdi;
constexpr int kSecondArgument = kRsi;
constexpr bool kPlainArgumentsOnStack = false;
// The frame holds one slot for each value kept across a call. With the return address and the
// saved rbx every frame of a multiple of 16 bytes, none included, keeps the stack 16-byte aligned
// at each call, as the calling convention asks.
constexpr int32_t kFrameAlignment = 0;
#else
constexpr bool kInputsInRegisters = false;
constexpr int kFirstInputRegister = 0;
// Handlers take theirs in eax and edx (regparm); other functions on the stack.
constexpr int kFirstArgument = kRax;
constexpr int kSecondArgument = kRdx;
constexpr bool kPlainArgumentsOnStack = true;
// With the return address and the saved ebx, a frame 8 bytes above a multiple of 16 keeps the
// stack at the 16-byte alignment the compiler keeps for its own calls.
constexpr int32_t kFrameAlignment = 8;
// The entry's last three inputs come on the stack, above the frame, the saved ebx and the return
// address.
constexpr int kRegisterInputs = 3;
#endif
// A block whose code would be larger is left to the tree walk; no script comes near it.
constexpr int32_t kMaxCodeBytes = 1 << 20;
// MOVAPD between two of xmm0..xmm7: the length of the instruction a POS branch skips.
constexpr int8_t kPlainMoveBytes = 4;

struct NativeCompiler {
  CodeBuffer code;
  Script* script;
  int32_t numbersStart;  // offset of the first number after the code (0 while counting)
  int32_t numberCount;
  // For each variable, the input register that still holds its value, or -1.
  int8_t inputRegister[kMaxVariables];
  // Whether the block mentions the variable anywhere; only those inputs are kept in registers.
  bool mentioned[kMaxVariables];
  // The frame's size, and the most values kept across one call in this pass, from which the
  // next pass sizes the frame.
  int32_t frameBytes;
  int keptMost;
  // Whether the block's loop-pass count has been started. Only a call's handler can run a loop,
  // so the code starts the count just before its first such call, which is the same as starting
  // it at the top: nothing before that call reads it.
  bool passesStarted;
  bool failed;
};

void EmitOperand(NativeCompiler& c, const Operand& operand, int reg, int live);

const NativeOperation& NativeOf(const CallNode* node) { return node->builtin->native; }

// The variable's index in the script's cells, or -1 (after failing) for a cell elsewhere.
int VariableIndex(NativeCompiler& c, const double* cell) {
  const int index = NativeVariableIndex(c.script, cell);
  if (index < 0) c.failed = true;
  return index;
}

// Where rbx, which holds the script, finds a variable's cell.
int32_t CellOffset(const NativeCompiler& c, int index) { return NativeCellOffset(c.script, index); }

void ForgetInputs(NativeCompiler& c) { std::memset(c.inputRegister, -1, sizeof c.inputRegister); }

bool IsSimple(const Operand& operand) {
  return operand.tag == OperandTag::Number || operand.tag == OperandTag::Variable;
}

// Whether evaluating the operand can change no variable: numbers, variables, and value
// operations of those.
bool ChangesNothing(const Operand& operand) {
  if (IsSimple(operand)) return true;
  if (operand.tag != OperandTag::Call) return false;
  const CallNode* node = operand.call;
  switch (NativeOf(node).kind) {
    case NativeKind::Add:
    case NativeKind::Subtract:
    case NativeKind::Multiply:
    case NativeKind::Positive:
    case NativeKind::Unary:
    case NativeKind::Binary:
      for (int32_t i = 0; i < node->operandCount; ++i) {
        if (!ChangesNothing(node->operands[i])) return false;
      }
      return true;
    default:
      return false;
  }
}

// A simple operand (a number or a variable) combined into reg with opcode: loaded when opcode is
// kMoveScalar.
void EmitSimple(NativeCompiler& c, uint8_t opcode, const Operand& operand, int reg) {
  if (operand.tag == OperandTag::Number) {
    const int32_t at = c.numbersStart + 8 * c.numberCount++;
    PlaceData(c.code, at, &operand.number, 8);
    EmitScalarData(c.code, opcode, reg, at);
    return;
  }
  const int index = VariableIndex(c, operand.cell);
  if (index < 0) return;
  const int input = c.inputRegister[index];
  if (input < 0) {
    EmitScalarMemory(c.code, opcode, reg, kRbx, CellOffset(c, index));
  } else if (opcode == kMoveScalar) {
    EmitPackedRegisters(c.code, kMovePacked, reg, input);
  } else {
    EmitScalarRegisters(c.code, opcode, reg, input);
  }
}

// A call out of the code destroys every xmm register: the values below live are stored in the
// frame before the call is set up, and after it the result moves to reg and they come back.
void KeepLive(NativeCompiler& c, int live) {
  if (live > c.keptMost) c.keptMost = live;
  for (int i = 0; i < live; ++i) EmitScalarMemory(c.code, kStoreScalar, i, kRsp, 8 * i);
}

void RestoreLive(NativeCompiler& c, int reg, int live) {
  if (reg != 0) EmitPackedRegisters(c.code, kMovePacked, reg, 0);
  for (int i = 0; i < live; ++i) EmitScalarMemory(c.code, kMoveScalar, i, kRsp, 8 * i);
  ForgetInputs(c);
}

// An Apply of one or two operands, whose values are in reg and reg + 1.
void EmitApply(NativeCompiler& c, const void* function, int reg, int live, int operands) {
  KeepLive(c, live);
  // reg >= live, so the first argument's register is above every value kept; the second one's,
  // reg + 1, is not xmm0 once the first has moved there.
  if (reg != 0) EmitPackedRegisters(c.code, kMovePacked, 0, reg);
  if (operands == 2 && reg != 0) EmitPackedRegisters(c.code, kMovePacked, 1, reg + 1);
  EmitMoveImmediate(c.code, kRax, reinterpret_cast<MachineWord>(function));
  EmitCallRegister(c.code, kRax);
  RestoreLive(c, reg, live);
}

void StartLoopPasses(NativeCompiler& c) {
  if (c.passesStarted) return;
  c.passesStarted = true;
  EmitMoveImmediate(c.code, kRax, reinterpret_cast<MachineWord>(&scriptState.loopPasses));
  EmitClearInt64(c.code, kRax);
}

// Any call the code does not compute: its own handler, run as the tree walk runs it.
void EmitHandlerCall(NativeCompiler& c, CallNode* node, int reg, int live) {
  // A call that runs the next call of its block itself cannot be run on its own.
  if (node->next != nullptr) {
    c.failed = true;
    return;
  }
  StartLoopPasses(c);
  KeepLive(c, live);
  EmitMoveRegister(c.code, kFirstArgument, kRbx);
  EmitMoveImmediate(c.code, kSecondArgument, reinterpret_cast<MachineWord>(node));
  EmitMoveImmediate(c.code, kRcx, reinterpret_cast<MachineWord>(&node->handler));
  EmitCallThrough(c.code, kRcx);
  RestoreLive(c, reg, live);
}

// An array element: its value as the tree walk reads it. Where the function takes its arguments on
// the stack, the stack stays 16-byte aligned.
void EmitElement(NativeCompiler& c, const Operand& operand, int reg, int live) {
  StartLoopPasses(c);
  KeepLive(c, live);
  const MachineWord function = reinterpret_cast<MachineWord>(&ElementOperandValue);
  const MachineWord argument = reinterpret_cast<MachineWord>(&operand);
  if constexpr (!kPlainArgumentsOnStack) {
    EmitMoveRegister(c.code, kFirstArgument, kRbx);
    EmitMoveImmediate(c.code, kSecondArgument, argument);
    EmitMoveImmediate(c.code, kRax, function);
    EmitCallRegister(c.code, kRax);
  } else {
    EmitAdjustStack(c.code, -8);
    EmitPushImmediate(c.code, static_cast<uint32_t>(argument));
    EmitPush(c.code, kRbx);
    EmitMoveImmediate(c.code, kRax, function);
    EmitCallRegister(c.code, kRax);
    EmitAdjustStack(c.code, 16);
  }
  RestoreLive(c, reg, live);
}

uint8_t ScalarOpcodeOf(NativeKind kind) {
  if (kind == NativeKind::Add) return kAddScalar;
  if (kind == NativeKind::Subtract) return kSubtractScalar;
  return kMultiplyScalar;
}

// "+", "-" and "*" from the left; a simple operand is combined from where it is.
void EmitFold(NativeCompiler& c, const CallNode* node, int reg, int live) {
  const uint8_t opcode = ScalarOpcodeOf(NativeOf(node).kind);
  const Operand* operands = node->operands;
  int32_t i = 1;
  if (IsSimple(operands[0]) && !IsSimple(operands[1]) && ChangesNothing(operands[1])) {
    EmitOperand(c, operands[1], reg + 1, live);
    EmitSimple(c, kMoveScalar, operands[0], reg);
    EmitScalarRegisters(c.code, opcode, reg, reg + 1);
    i = 2;
  } else {
    EmitOperand(c, operands[0], reg, live);
  }
  for (; i < node->operandCount; ++i) {
    if (IsSimple(operands[i])) {
      EmitSimple(c, opcode, operands[i], reg);
    } else {
      EmitOperand(c, operands[i], reg + 1, reg + 1);
      EmitScalarRegisters(c.code, opcode, reg, reg + 1);
    }
  }
}

// x >= 0 ? x : 0: COMISD clears the carry for x >= 0 (-0 included) and sets it for x < 0 and NaN.
void EmitPositive(NativeCompiler& c, const CallNode* node, int reg, int live) {
  EmitOperand(c, node->operands[0], reg, live);
  const int zero = reg + 1;
  if (zero >= kValueRegisters) {
    c.failed = true;
    return;
  }
  EmitPackedRegisters(c.code, kXorPacked, zero, zero);
  EmitPackedRegisters(c.code, kCompareOrdered, reg, zero);
  EmitJumpIfAboveOrEqual(c.code, kPlainMoveBytes);
  EmitPackedRegisters(c.code, kMovePacked, reg, zero);
}

void EmitBinaryFold(NativeCompiler& c, const CallNode* node, int reg, int live) {
  EmitOperand(c, node->operands[0], reg, live);
  for (int32_t i = 1; i < node->operandCount; ++i) {
    EmitOperand(c, node->operands[i], reg + 1, reg + 1);
    EmitApply(c, reinterpret_cast<const void*>(NativeOf(node).binary), reg, live, 2);
  }
}

void EmitSet(NativeCompiler& c, CallNode* node, int reg, int live) {
  if (node->operands[0].tag != OperandTag::Variable) return EmitHandlerCall(c, node, reg, live);
  EmitOperand(c, node->operands[1], reg, live);
  const int index = VariableIndex(c, node->operands[0].cell);
  if (index < 0) return;
  EmitScalarMemory(c.code, kStoreScalar, reg, kRbx, CellOffset(c, index));
  c.inputRegister[index] = -1;
}

void EmitSequence(NativeCompiler& c, const CallNode* node, int reg, int live) {
  if (node->operandCount == 0) EmitPackedRegisters(c.code, kXorPacked, reg, reg);
  for (int32_t i = 0; i < node->operandCount; ++i) EmitOperand(c, node->operands[i], reg, live);
}

void EmitCall(NativeCompiler& c, CallNode* node, int reg, int live) {
  const NativeOperation& native = NativeOf(node);
  switch (native.kind) {
    case NativeKind::Add:
    case NativeKind::Subtract:
    case NativeKind::Multiply:
      return EmitFold(c, node, reg, live);
    case NativeKind::Positive:
      return EmitPositive(c, node, reg, live);
    case NativeKind::Unary:
      EmitOperand(c, node->operands[0], reg, live);
      return EmitApply(c, reinterpret_cast<const void*>(native.unary), reg, live, 1);
    case NativeKind::Binary:
      return EmitBinaryFold(c, node, reg, live);
    case NativeKind::Set:
      return EmitSet(c, node, reg, live);
    case NativeKind::Sequence:
      return EmitSequence(c, node, reg, live);
    case NativeKind::OwnHandler:
      break;
  }
  EmitHandlerCall(c, node, reg, live);
}

void EmitOperand(NativeCompiler& c, const Operand& operand, int reg, int live) {
  if (c.failed) return;
  if (reg >= kValueRegisters) {
    c.failed = true;
    return;
  }
  switch (operand.tag) {
    case OperandTag::Number:
    case OperandTag::Variable:
      return EmitSimple(c, kMoveScalar, operand, reg);
    case OperandTag::Call:
      // The compiler gives every value operation at least the operands it reads.
      if (operand.call->operandCount < operand.call->builtin->minOperands) {
        c.failed = true;
        return;
      }
      return EmitCall(c, operand.call, reg, live);
    case OperandTag::ArrayElement:
      return EmitElement(c, operand, reg, live);
  }
  c.failed = true;
}

void MarkMentioned(NativeCompiler& c, const Operand& operand) {
  if (operand.tag == OperandTag::Variable) {
    const double* first = c.script->variables;
    if (operand.cell >= first && operand.cell < first + kMaxVariables)
      c.mentioned[operand.cell - first] = true;
  } else if (operand.tag == OperandTag::Call) {
    for (int32_t i = 0; i < operand.call->operandCount; ++i)
      MarkMentioned(c, operand.call->operands[i]);
  }
}

// Stores input k into its cells, and keeps it in a register of its own when the block mentions
// one of them and there are registers for it.
void EmitInput(NativeCompiler& c, int k, double* const (&cells)[2]) {
#if defined(__i386__)
  if (k >= kRegisterInputs)
    EmitScalarMemory(c.code, kMoveScalar, k, kRsp, c.frameBytes + 8 + 8 * (k - 3));
#endif
  const int reg = kFirstInputRegister + k;
  bool kept = false;
  for (double* cell : cells) {
    if (cell == nullptr) continue;
    const int index = VariableIndex(c, cell);
    if (index < 0) return;
    EmitScalarMemory(c.code, kStoreScalar, k, kRbx, CellOffset(c, index));
    if (!kInputsInRegisters || !c.mentioned[index]) continue;
    if (!kept) EmitPackedRegisters(c.code, kMovePacked, reg, k);
    kept = true;
    c.inputRegister[index] = static_cast<int8_t>(reg);
  }
}

// The entry: the script comes in rdi (eax), the inputs in xmm0..xmm5 (the last three on the stack
// on 32-bit x86). It keeps the script in rbx, stores each input into its cells, and runs the
// block's calls in order, the last value in xmm0; it starts the block's loop-pass count as the
// block's handler does, where that matters (StartLoopPasses).
void EmitEntry(NativeCompiler& c, CallNode* block, const NativeEntryCells& inputs) {
  EmitPush(c.code, kRbx);
  EmitMoveRegister(c.code, kRbx, kFirstArgument);
  if (c.frameBytes != 0) EmitAdjustStack(c.code, -c.frameBytes);
  ForgetInputs(c);
  std::memset(c.mentioned, 0, sizeof c.mentioned);
  for (int32_t i = 0; i < block->operandCount; ++i) MarkMentioned(c, block->operands[i]);
  for (int k = 0; k < kNativeEntryInputs; ++k) EmitInput(c, k, inputs.cells[k]);
  EmitSequence(c, block, 0, 0);
  if (c.frameBytes != 0) EmitAdjustStack(c.code, c.frameBytes);
  EmitPop(c.code, kRbx);
  EmitReturn(c.code);
}

// One pass of the walk into code (bytes null: counting only).
bool RunPass(NativeCompiler& c, CallNode* block, const NativeEntryCells& inputs) {
  c.numberCount = 0;
  c.keptMost = 0;
  c.passesStarted = false;
  c.failed = false;
  EmitEntry(c, block, inputs);
  return !c.failed && !c.code.overflowed && c.code.size <= kMaxCodeBytes;
}

int32_t AlignedTo(int32_t n, size_t unit) {
  const int32_t u = static_cast<int32_t>(unit);
  return (n + u - 1) / u * u;
}

}  // namespace

bool CompileNativeEntry(Script* script, CallNode* block, const NativeEntryCells& inputs) {
  FreeNativeCode(script);
  if (block == nullptr || NativeOf(block).kind != NativeKind::Sequence) return false;
  NativeCompiler c{};
  c.script = script;
  // A first count with the largest frame finds how many slots the calls need; a second one counts
  // the code with the frame cut to that.
  c.frameBytes = 8 * kValueRegisters + kFrameAlignment;
  if (!RunPass(c, block, inputs)) return false;
  c.frameBytes = AlignedTo(8 * c.keptMost, 16) + kFrameAlignment;
  if (!RunPass(c, block, inputs)) return false;
  // The numbers go on pages of their own after the code, which are not executable, so that no
  // number a script writes is ever where the processor would run it.
  const int32_t codeBytes = AlignedTo(c.code.size, kCodePageBytes);
  const int32_t total = codeBytes + 8 * c.numberCount;
  void* memory = PlatformAllocateCode(static_cast<size_t>(total));
  if (memory == nullptr) return false;
  c.code = CodeBuffer{static_cast<uint8_t*>(memory), 0, total, false};
  c.numbersStart = codeBytes;
  const bool written = RunPass(c, block, inputs) && c.code.size <= codeBytes;
  if (!written ||
      !PlatformSealCode(memory, static_cast<size_t>(total), static_cast<size_t>(codeBytes))) {
    PlatformFreeCode(memory, static_cast<size_t>(total));
    return false;
  }
  script->native.memory = memory;
  script->native.bytes = static_cast<size_t>(total);
  script->native.entry = reinterpret_cast<NativeEntry>(memory);
  return true;
}

#elif !defined(__EMSCRIPTEN__)

// Other processors, 64-bit Windows (whose calling convention the code does not follow) and 32-bit
// x86 elsewhere run every block by the tree walk.
bool CompileNativeEntry(Script* script, CallNode*, const NativeEntryCells&) {
  FreeNativeCode(script);
  return false;
}

#endif

// The browser's code is a module in the function table, released by wasm_blocks.cpp.
#if !defined(__EMSCRIPTEN__)
void FreeNativeCode(Script* script) {
  NativeCode& native = script->native;
  PlatformFreeCode(native.memory, native.bytes);
  native.memory = nullptr;
  native.bytes = 0;
  native.entry = nullptr;
}
#endif
