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

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "platform/processor.h"
#include "script/builtins.h"
#include "script/kept_value.h"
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
// The row entry keeps the row in rbp, the column in a third and the next entry's place in a fourth
// register that calls leave alone (r12 and r13; esi and edi on 32-bit x86), and saves all four:
// with them, a frame this far above a multiple of 16 keeps the calls aligned as kFrameAlignment
// does for the pixel entry.
#if defined(__x86_64__)
constexpr int kColumnRegister = kR12;
constexpr int kEntryRegister = kR13;
constexpr int32_t kRowFrameAlignment = 8;
// With r14 and r15 for the sources' halves computed once a run: two more words keep it aligned.
constexpr int kRowSavedCount = 6;
constexpr int kRowSaved[kRowSavedCount] = {kRbx, kRbp, kColumnRegister, kEntryRegister, kR14, kR15};
#else
constexpr int kColumnRegister = kRsi;
constexpr int kEntryRegister = kRdi;
constexpr int32_t kRowFrameAlignment = 12;
constexpr int kRowSavedCount = 4;
constexpr int kRowSaved[kRowSavedCount] = {kRbx, kRbp, kColumnRegister, kEntryRegister};
#endif
#if defined(__x86_64__)
// The row entry's values computed once a run: xmm14 and xmm15, and the sources' halves in r14 and
// r15, which nothing else uses.
constexpr int kHoistedRegisters = 2;
constexpr int kFirstHoistedRegister = 14;
constexpr bool kHoisting = true;
#else
constexpr int kHoistedRegisters = 2;
constexpr int kFirstHoistedRegister = 0;
constexpr bool kHoisting = false;
#endif
// A block whose code would be larger is left to the tree walk; no script comes near it.
constexpr int32_t kMaxCodeBytes = 1 << 20;
// MOVAPD between two of xmm0..xmm7: the length of the instruction a POS branch skips.
constexpr int8_t kPlainMoveBytes = 4;
// MOVSD of a number into one of xmm0..xmm7: the length of the load a kept value's test skips.
constexpr int8_t kNumberLoadBytes = 8;
// JE rel32: what the test of an IF's condition skips for a NaN.
constexpr int8_t kLongJumpBytes = 6;
// A jump of rel8: what a comparison's test of parity skips.
constexpr int8_t kShortJumpBytes = 2;
// A source's pixel position in 16.16, and the most that fits (the fill's FixedPosition).
constexpr double kFixedOne = 65536;
constexpr double kFixedLimit = 2147483647.0;

struct NativeCompiler {
  CodeBuffer code;
  Script* script;
  int32_t numbersStart;  // offset of the first number after the code (0 while counting)
  int32_t numberCount;
  // For each variable, the input register that still holds its value, or -1.
  int8_t inputRegister[kMaxVariables];
  // Whether the block mentions the variable anywhere; only those inputs are kept in registers.
  bool mentioned[kMaxVariables];
  // In the row entry: whether the block assigns the variable before anything reads it, so that an
  // input need not be stored into its cell first.
  bool overwritten[kMaxVariables];
  // In the row entry: the input cells whose value stays in its input register through the whole
  // block (nothing assigns them and nothing destroys the register), found by the pass before,
  // which this pass's row entry stores once after its loop rather than on every pixel.
  bool keptThrough[kMaxVariables];
  bool deferred[kMaxVariables];
  // The frame's size, and the most values kept across one call in this pass, from which the
  // next pass sizes the frame.
  int32_t frameBytes;
  int keptMost;
  // Whether the block's loop-pass count has been started. Only a call's handler can run a loop,
  // so the code starts the count just before its first such call, which is the same as starting
  // it at the top: nothing before that call reads it.
  bool passesStarted;
  bool failed;
  CallNode* block;
  const NativeEntryCells* inputs;
  // Whether the code has a row entry too (NativeRow), and where it starts.
  bool rowEntry;
  int32_t rowStart;
  // Whether the row entry is being written, which keeps every stored input in its register.
  bool rowEntryPass;
  // Whether the row entry's block called out of the code in this pass, and whether it did not in
  // the pass before, which lets this pass keep values in registers across the whole loop.
  bool rowCalls;
  bool rowCallsNothing;
  // The row entry's hoisted assignments (RowInvariant), their count, and for each source whether
  // its entry half is the same on every pixel of a run, kept in r14 or r15.
  const CallNode* hoisted[kHoistedRegisters];
  int hoistedCount;
  bool hoistedSource[2];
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

// The value operations that the code computes with the processor's own instructions.
bool ComputedInPlace(NativeKind kind) {
  switch (kind) {
    case NativeKind::Add:
    case NativeKind::Subtract:
    case NativeKind::Multiply:
    case NativeKind::Positive:
    case NativeKind::Compare:
    case NativeKind::Absolute:
    case NativeKind::Negate:
      return true;
    default:
      return false;
  }
}

// Whether evaluating the operand can change no variable: numbers, variables, and value
// operations of those.
bool ChangesNothing(const Operand& operand) {
  if (IsSimple(operand)) return true;
  if (operand.tag != OperandTag::Call) return false;
  const CallNode* node = operand.call;
  const NativeKind kind = NativeOf(node).kind;
  if (!ComputedInPlace(kind) && kind != NativeKind::Unary && kind != NativeKind::Binary)
    return false;
  for (int32_t i = 0; i < node->operandCount; ++i)
    if (!ChangesNothing(node->operands[i])) return false;
  return true;
}

// A number combined into reg with opcode, from its place after the code.
void EmitNumber(NativeCompiler& c, uint8_t opcode, const double& number, int reg) {
  const int32_t at = c.numbersStart + 8 * c.numberCount++;
  PlaceData(c.code, at, &number, 8);
  EmitScalarData(c.code, opcode, reg, at);
}

// A simple operand (a number or a variable) combined into reg with opcode: loaded when opcode is
// kMoveScalar.
void EmitSimple(NativeCompiler& c, uint8_t opcode, const Operand& operand, int reg) {
  if (operand.tag == OperandTag::Number) return EmitNumber(c, opcode, operand.number, reg);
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
  if (c.rowEntryPass) c.rowCalls = true;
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
  EmitShortJump(c.code, kJumpIfAboveOrEqual, kPlainMoveBytes);
  EmitPackedRegisters(c.code, kMovePacked, reg, zero);
}

void EmitBinaryFold(NativeCompiler& c, const CallNode* node, int reg, int live) {
  EmitOperand(c, node->operands[0], reg, live);
  for (int32_t i = 1; i < node->operandCount; ++i) {
    EmitOperand(c, node->operands[i], reg + 1, reg + 1);
    EmitApply(c, reinterpret_cast<const void*>(NativeOf(node).binary), reg, live, 2);
  }
}

// The value in reg as a script keeps it (kept_value.h): UCOMISD of the value with itself sets the
// parity flag only for a NaN, which is then replaced by the kept NaN.
void EmitKeptValue(NativeCompiler& c, int reg) {
  EmitPackedRegisters(c.code, kCompareUnordered, reg, reg);
  EmitShortJump(c.code, kJumpIfNotParity, kNumberLoadBytes);
  EmitNumber(c, kMoveScalar, kKeptNan, reg);
}

void EmitSet(NativeCompiler& c, CallNode* node, int reg, int live) {
  if (node->operands[0].tag != OperandTag::Variable) return EmitHandlerCall(c, node, reg, live);
  // A hoisted assignment's cell and register already hold its value; its own value is unused.
  for (int h = 0; h < c.hoistedCount; ++h) {
    if (c.rowEntryPass && c.hoisted[h] == node) {
      const int index = VariableIndex(c, node->operands[0].cell);
      if (index >= 0) c.inputRegister[index] = static_cast<int8_t>(kFirstHoistedRegister + h);
      return;
    }
  }
  EmitOperand(c, node->operands[1], reg, live);
  EmitKeptValue(c, reg);
  const int index = VariableIndex(c, node->operands[0].cell);
  if (index < 0) return;
  EmitScalarMemory(c.code, kStoreScalar, reg, kRbx, CellOffset(c, index));
  c.inputRegister[index] = -1;
}

// The flags of a comparison of two operands, computed in reg and reg + 1: COMISD (or UCOMISD, for
// equality), with the operands turned round for "<" and "<=", so that "<" and ">" hold where the
// processor's "above" does and "<=" and ">=" where "above or equal" does; a NaN is unordered, which
// sets the parity flag, and for which only "!=" holds. False when the registers run out.
bool EmitCompareFlags(NativeCompiler& c, const CallNode* node, int reg, int live) {
  if (node->operandCount != 2 || reg + 1 >= kValueRegisters) {
    c.failed = true;
    return false;
  }
  EmitOperand(c, node->operands[0], reg, live);
  EmitOperand(c, node->operands[1], reg + 1, reg + 1);
  const NativeRelation relation = NativeOf(node).relation;
  const bool turned = relation == NativeRelation::Less || relation == NativeRelation::LessEqual;
  const bool equality = relation == NativeRelation::Equal || relation == NativeRelation::NotEqual;
  const int left = turned ? reg + 1 : reg;
  EmitPackedRegisters(c.code, equality ? kCompareUnordered : kCompareOrdered, left,
                      turned ? reg : reg + 1);
  return true;
}

// A comparison of two operands into reg: exactly 1 or 0, as its Apply gives. XORPD leaves the
// flags as they are.
void EmitCompare(NativeCompiler& c, const CallNode* node, int reg, int live) {
  static constexpr double kOne = 1;
  if (!EmitCompareFlags(c, node, reg, live)) return;
  EmitPackedRegisters(c.code, kXorPacked, reg, reg);
  switch (NativeOf(node).relation) {
    case NativeRelation::Less:
    case NativeRelation::Greater:
      EmitShortJump(c.code, kJumpIfBelowOrEqual, kNumberLoadBytes);
      break;
    case NativeRelation::LessEqual:
    case NativeRelation::GreaterEqual:
      EmitShortJump(c.code, kJumpIfBelow, kNumberLoadBytes);
      break;
    case NativeRelation::Equal:
      EmitShortJump(c.code, kJumpIfParity, kShortJumpBytes + kNumberLoadBytes);
      EmitShortJump(c.code, kJumpIfNotEqual, kNumberLoadBytes);
      break;
    case NativeRelation::NotEqual:
      EmitShortJump(c.code, kJumpIfParity, kShortJumpBytes);
      EmitShortJump(c.code, kJumpIfEqual, kNumberLoadBytes);
      break;
  }
  EmitNumber(c, kMoveScalar, kOne, reg);
}

// "ABS" and "NEG": ANDPD or XORPD with a mask of the sign bit (cleared or alone), whose 16 bytes
// after the code start at a multiple of 16, as the instruction asks.
void EmitSignBits(NativeCompiler& c, const CallNode* node, int reg, int live) {
  const bool negate = NativeOf(node).kind == NativeKind::Negate;
  const uint64_t bits = negate ? 0x8000000000000000 : 0x7FFFFFFFFFFFFFFF;
  const uint64_t mask[2] = {bits, bits};
  EmitOperand(c, node->operands[0], reg, live);
  c.numberCount += c.numberCount % 2;
  const int32_t at = c.numbersStart + 8 * c.numberCount;
  c.numberCount += 2;
  PlaceData(c.code, at, mask, sizeof mask);
  EmitPackedData(c.code, negate ? kXorPacked : kAndPacked, reg, at);
}

// "WRAP" of one operand, x - floor(x): with SSE4.1, ROUNDSD rounds down exactly as floor does;
// without it, its function is called.
void EmitFractionalPart(NativeCompiler& c, const CallNode* node, int reg, int live) {
  EmitOperand(c, node->operands[0], reg, live);
  if (!ProcessorHas(ProcessorFeature::Sse41) || reg + 1 >= kValueRegisters)
    return EmitApply(c, reinterpret_cast<const void*>(NativeOf(node).unary), reg, live, 1);
  EmitRoundScalar(c.code, reg + 1, reg, kRoundDown);
  EmitScalarRegisters(c.code, kSubtractScalar, reg, reg + 1);
}

// The jumps to an IF's second branch, where its condition is 0; the second is -1 when there is
// one jump only.
struct IfJumps {
  int32_t at[2];
};

// The test of an IF's condition. A comparison jumps on its own flags, where it would have given 0,
// rather than making its 1 or 0 first; any other value is compared with 0 (UCOMISD: a NaN is
// unordered, which is not 0).
IfJumps EmitIfTest(NativeCompiler& c, const Operand& condition, int reg, int live) {
  const bool compare =
      condition.tag == OperandTag::Call && NativeOf(condition.call).kind == NativeKind::Compare;
  NativeRelation relation = NativeRelation::NotEqual;
  if (compare) {
    if (!EmitCompareFlags(c, condition.call, reg, live)) return {{-1, -1}};
    relation = NativeOf(condition.call).relation;
  } else {
    EmitOperand(c, condition, reg, live);
    EmitPackedRegisters(c.code, kXorPacked, reg + 1, reg + 1);
    EmitPackedRegisters(c.code, kCompareUnordered, reg, reg + 1);
  }
  switch (relation) {
    case NativeRelation::Less:
    case NativeRelation::Greater:
      return {{EmitJumpIfForward(c.code, kJumpIfBelowOrEqual), -1}};
    case NativeRelation::LessEqual:
    case NativeRelation::GreaterEqual:
      return {{EmitJumpIfForward(c.code, kJumpIfBelow), -1}};
    case NativeRelation::Equal: {
      const int32_t unordered = EmitJumpIfForward(c.code, kJumpIfParity);
      return {{unordered, EmitJumpIfForward(c.code, kJumpIfNotEqual)}};
    }
    case NativeRelation::NotEqual:
      break;
  }
  EmitShortJump(c.code, kJumpIfParity, kLongJumpBytes);
  return {{EmitJumpIfForward(c.code, kJumpIfEqual), -1}};
}

// "IF": the condition's test, then the first branch or the second (0 without one). An input
// register stays known after the IF only where both branches leave it so; the loop-pass count is
// started before the branches when either calls out, as on every path through them.
void EmitIf(NativeCompiler& c, CallNode* node, int reg, int live) {
  if (reg + 1 >= kValueRegisters) {
    c.failed = true;
    return;
  }
  if (NativeCallsOut(Operand{OperandTag::Call, 0, {.call = node}})) StartLoopPasses(c);
  const IfJumps toSecond = EmitIfTest(c, node->operands[0], reg, live);
  int8_t before[kMaxVariables];
  std::memcpy(before, c.inputRegister, sizeof before);
  EmitOperand(c, node->operands[1], reg, live);
  int8_t afterFirst[kMaxVariables];
  std::memcpy(afterFirst, c.inputRegister, sizeof afterFirst);
  const int32_t toEnd = EmitJumpForward(c.code);
  for (int32_t at : toSecond.at)
    if (at >= 0) PatchJump(c.code, at);
  std::memcpy(c.inputRegister, before, sizeof before);
  if (node->operandCount > 2)
    EmitOperand(c, node->operands[2], reg, live);
  else
    EmitPackedRegisters(c.code, kXorPacked, reg, reg);
  PatchJump(c.code, toEnd);
  for (int i = 0; i < kMaxVariables; ++i)
    if (c.inputRegister[i] != afterFirst[i]) c.inputRegister[i] = -1;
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
    case NativeKind::If:
      return EmitIf(c, node, reg, live);
    case NativeKind::Compare:
      return EmitCompare(c, node, reg, live);
    case NativeKind::Absolute:
    case NativeKind::Negate:
      return EmitSignBits(c, node, reg, live);
    case NativeKind::Wrap:
      if (node->operandCount != 1) break;
      return EmitFractionalPart(c, node, reg, live);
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
    if (c.overwritten[index]) continue;
    if (!c.deferred[index]) EmitScalarMemory(c.code, kStoreScalar, k, kRbx, CellOffset(c, index));
    if (!kInputsInRegisters || !(c.mentioned[index] || c.rowEntryPass)) continue;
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
  std::memset(c.overwritten, 0, sizeof c.overwritten);
  std::memset(c.deferred, 0, sizeof c.deferred);
  c.rowEntryPass = false;
  for (int32_t i = 0; i < block->operandCount; ++i) MarkMentioned(c, block->operands[i]);
  for (int k = 0; k < kNativeEntryInputs; ++k) EmitInput(c, k, inputs.cells[k]);
  EmitSequence(c, block, 0, 0);
  if (c.frameBytes != 0) EmitAdjustStack(c.code, c.frameBytes);
  EmitPop(c.code, kRbx);
  EmitReturn(c.code);
}

// One source of the row entry's pixel, from its cell (or the input register that holds its value,
// the only place a deferred input is during the loop): back to pixels, to the picture, to 16.16,
// for the entry's half (NativeRow). MAXSD and MINSD give the second operand for a
// NaN and between zeros, so that max(p, 0) is the fill's p >= 0 ? p : 0 but for -0, which becomes
// +0, the same entry; min(p, last) is its p > last ? last : p; and the limit taken before the
// truncation is its saturation. The half ends in ecx.
void EmitSourceToInteger(NativeCompiler& c, const double* cell, int32_t scale, int32_t centre,
                         int32_t last) {
  const int index = VariableIndex(c, cell);
  if (index < 0) return;
  const int input = c.inputRegister[index];
  if (input >= 0)
    EmitPackedRegisters(c.code, kMovePacked, 0, input);
  else
    EmitScalarMemory(c.code, kMoveScalar, 0, kRbx, CellOffset(c, index));
  EmitScalarMemory(c.code, kMultiplyScalar, 0, kRbp, scale);
  EmitScalarMemory(c.code, kAddScalar, 0, kRbp, centre);
  EmitPackedRegisters(c.code, kXorPacked, 1, 1);
  EmitScalarRegisters(c.code, kMaximumScalar, 0, 1);
  EmitScalarMemory(c.code, kMinimumScalar, 0, kRbp, last);
  EmitNumber(c, kMultiplyScalar, kFixedOne, 0);
  EmitNumber(c, kMinimumScalar, kFixedLimit, 0);
  EmitTruncateToInteger(c.code, kRcx, 0);
}

// The offsets in NativeRow of source s's scale, centre and last position.
struct SourceRow {
  int32_t scale, centre, last;
};
constexpr SourceRow kSourceRows[2] = {
    {offsetof(NativeRow, scaleX), offsetof(NativeRow, centreX), offsetof(NativeRow, lastX)},
    {offsetof(NativeRow, scaleY), offsetof(NativeRow, centreY), offsetof(NativeRow, lastY)}};

// Source s into its half of the entry, from r14 or r15 where its half was computed once a run.
void EmitSource(NativeCompiler& c, int s) {
  if (c.hoistedSource[s]) return EmitStore32(c.code, kEntryRegister, 4 * s, kR14 + s);
  const SourceRow& r = kSourceRows[s];
  EmitSourceToInteger(c, c.inputs->sources[s], r.scale, r.centre, r.last);
  EmitStore32(c.code, kEntryRegister, 4 * s, kRcx);
}

// Whether evaluating the operand reads the variable's cell (a SET's target is written, not read).
bool Reads(const NativeCompiler& c, const Operand& operand, int index) {
  if (operand.tag == OperandTag::Variable) return operand.cell == c.script->variables + index;
  if (operand.tag != OperandTag::Call) return operand.tag == OperandTag::ArrayElement;
  const CallNode* node = operand.call;
  const int32_t first = NativeOf(node).kind == NativeKind::Set ? 1 : 0;
  for (int32_t i = first; i < node->operandCount; ++i)
    if (Reads(c, node->operands[i], index)) return true;
  return false;
}

// Whether one of the block's own calls, which run on every pixel, assigns the variable before
// anything reads it. Only the row entry relies on it: there nothing but the code reads cells.
bool OverwrittenFirst(const NativeCompiler& c, int index) {
  for (int32_t i = 0; i < c.block->operandCount; ++i) {
    const Operand& operand = c.block->operands[i];
    const bool set = operand.tag == OperandTag::Call &&
                     NativeOf(operand.call).kind == NativeKind::Set &&
                     operand.call->operands[0].tag == OperandTag::Variable &&
                     operand.call->operands[0].cell == c.script->variables + index;
    if (Reads(c, operand, index)) return false;
    if (set) return true;
  }
  return false;
}

// After the row entry's block: the input cells still held by their input register, which no pass
// of the block assigned or read from memory.
void NoteKeptThrough(NativeCompiler& c) {
  std::memset(c.keptThrough, 0, sizeof c.keptThrough);
  if (!kInputsInRegisters) return;
  for (int k = 0; k < 2; ++k) {
    for (double* cell : c.inputs->cells[k]) {
      if (cell == nullptr) continue;
      const int index = VariableIndex(c, cell);
      if (index >= 0 && !c.overwritten[index])
        c.keptThrough[index] = c.inputRegister[index] == kFirstInputRegister + k;
    }
  }
}

// The last pixel's inputs into the cells whose stores the loop left out, so that the cells end as
// the pixel-by-pixel fill leaves them.
void EmitDeferredInputs(NativeCompiler& c) {
  for (int k = 0; k < 2; ++k) {
    for (double* cell : c.inputs->cells[k]) {
      if (cell == nullptr) continue;
      const int index = VariableIndex(c, cell);
      if (index >= 0 && c.deferred[index])
        EmitScalarMemory(c.code, kStoreScalar, kFirstInputRegister + k, kRbx, CellOffset(c, index));
    }
  }
}

// How many assignments in the operand's tree have the cell as their target.
int Assignments(const Operand& operand, const double* cell) {
  if (operand.tag != OperandTag::Call) return 0;
  const CallNode* node = operand.call;
  int n = NativeOf(node).kind == NativeKind::Set && node->operands[0].tag == OperandTag::Variable &&
                  node->operands[0].cell == cell
              ? 1
              : 0;
  for (int32_t i = 0; i < node->operandCount; ++i) n += Assignments(node->operands[i], cell);
  return n;
}

int BlockAssignments(const NativeCompiler& c, const double* cell) {
  int n = 0;
  for (int32_t i = 0; i < c.block->operandCount; ++i) n += Assignments(c.block->operands[i], cell);
  return n;
}

// Whether the operand has the same value on every pixel of a row: numbers, the y input's cells
// where nothing assigns them, and the operations the code computes itself of those.
bool RowInvariant(const NativeCompiler& c, const Operand& operand) {
  if (operand.tag == OperandTag::Number) return true;
  if (operand.tag == OperandTag::Variable) {
    const bool input =
        operand.cell == c.inputs->cells[1][0] || operand.cell == c.inputs->cells[1][1];
    return operand.cell != nullptr && input && BlockAssignments(c, operand.cell) == 0;
  }
  if (operand.tag != OperandTag::Call) return false;
  const CallNode* node = operand.call;
  const NativeKind kind = NativeOf(node).kind;
  if (!ComputedInPlace(kind) && kind != NativeKind::Wrap) return false;
  if (node->operandCount < node->builtin->minOperands) return false;
  for (int32_t i = 0; i < node->operandCount; ++i)
    if (!RowInvariant(c, node->operands[i])) return false;
  return true;
}

// The row entry's assignments that it makes once a run instead of on every pixel: those of the
// block's own calls whose value is the same on every pixel (RowInvariant) and whose variable
// nothing else assigns nor reads before them, so that the cell holds that value wherever the
// block reads it and after. Only where the pass before found no call out of the row's code, which
// would destroy the registers that keep the values.
void FindHoisted(NativeCompiler& c) {
  c.hoistedCount = 0;
  c.hoistedSource[0] = c.hoistedSource[1] = false;
  if (!kHoisting || !c.rowCallsNothing) return;
  for (int32_t i = 0; i < c.block->operandCount && c.hoistedCount < kHoistedRegisters; ++i) {
    const Operand& operand = c.block->operands[i];
    if (operand.tag != OperandTag::Call) continue;
    const CallNode* node = operand.call;
    if (NativeOf(node).kind != NativeKind::Set || node->operands[0].tag != OperandTag::Variable)
      continue;
    const double* cell = node->operands[0].cell;
    const double* first = c.script->variables;
    if (cell == nullptr || cell < first || cell >= first + kMaxVariables) continue;
    if (!c.overwritten[cell - first] || BlockAssignments(c, cell) != 1 ||
        !RowInvariant(c, node->operands[1]))
      continue;
    for (int k = 0; k < 2; ++k)
      if (c.inputs->sources[k] == cell) c.hoistedSource[k] = true;
    c.hoisted[c.hoistedCount++] = node;
  }
}

// Before a run's loop: y into its input register, each hoisted value computed, kept as a script
// keeps it, into its cell and its register; each source it gives to its half of the entry.
void EmitHoisted(NativeCompiler& c) {
  FindHoisted(c);
  if (c.hoistedCount == 0) return;
  ForgetInputs(c);
  EmitScalarMemory(c.code, kMoveScalar, 1, kRbp, offsetof(NativeRow, y));
  EmitPackedRegisters(c.code, kMovePacked, kFirstInputRegister + 1, 1);
  for (double* cell : c.inputs->cells[1]) {
    const int index = cell != nullptr ? VariableIndex(c, cell) : -1;
    if (index >= 0 && !c.overwritten[index])
      c.inputRegister[index] = static_cast<int8_t>(kFirstInputRegister + 1);
  }
  for (int h = 0; h < c.hoistedCount; ++h) {
    const CallNode* node = c.hoisted[h];
    const int index = VariableIndex(c, node->operands[0].cell);
    if (index < 0) return;
    EmitOperand(c, node->operands[1], 0, 0);
    EmitKeptValue(c, 0);
    EmitScalarMemory(c.code, kStoreScalar, 0, kRbx, CellOffset(c, index));
    EmitPackedRegisters(c.code, kMovePacked, kFirstHoistedRegister + h, 0);
    c.inputRegister[index] = static_cast<int8_t>(kFirstHoistedRegister + h);
  }
  for (int k = 0; k < 2; ++k) {
    if (!c.hoistedSource[k]) continue;
    const SourceRow& r = kSourceRows[k];
    EmitSourceToInteger(c, c.inputs->sources[k], r.scale, r.centre, r.last);
    EmitMoveRegister32(c.code, kR14 + k, kRcx);
  }
}

// The row entry: the script comes in rdi (eax), the row in rsi (edx), kept in rbx and rbp. Each
// pass of its loop is one pixel of the fill: x and y into the first two inputs' cells (and
// registers), the block, and both sources into the row's next entry.
void EmitRowEntry(NativeCompiler& c) {
  const int32_t frame = c.frameBytes - kFrameAlignment + kRowFrameAlignment;
  for (int reg : kRowSaved) EmitPush(c.code, reg);
  EmitMoveRegister(c.code, kRbx, kFirstArgument);
  EmitMoveRegister(c.code, kRbp, kSecondArgument);
  if (frame != 0) EmitAdjustStack(c.code, -frame);
  EmitLoad32(c.code, kColumnRegister, kRbp, offsetof(NativeRow, column));
  EmitLoadWord(c.code, kEntryRegister, kRbp, offsetof(NativeRow, entries));
  // A run without pixels leaves the cells alone, the deferred ones too.
  EmitCompare32(c.code, kColumnRegister, kRbp, offsetof(NativeRow, end));
  const int32_t toNone = EmitJumpIfGreaterOrEqualForward(c.code);
  for (int i = 0; i < kMaxVariables; ++i) c.overwritten[i] = OverwrittenFirst(c, i);
  c.rowCalls = false;
  c.rowEntryPass = kInputsInRegisters;
  EmitHoisted(c);
  const int32_t loop = c.code.size;
  EmitCompare32(c.code, kColumnRegister, kRbp, offsetof(NativeRow, end));
  const int32_t toDone = EmitJumpIfGreaterOrEqualForward(c.code);
  EmitMoveRegister32(c.code, kRax, kColumnRegister);
  EmitSubtract32(c.code, kRax, kRbp, offsetof(NativeRow, centreColumn));
  EmitPackedRegisters(c.code, kXorPacked, 0, 0);
  EmitIntegerToDouble(c.code, 0, kRax);
  EmitScalarMemory(c.code, kDivideScalar, 0, kRbp, offsetof(NativeRow, scaleX));
  EmitScalarMemory(c.code, kMoveScalar, 1, kRbp, offsetof(NativeRow, y));
  ForgetInputs(c);
  std::memcpy(c.deferred, c.keptThrough, sizeof c.deferred);
  EmitInput(c, 0, c.inputs->cells[0]);
  EmitInput(c, 1, c.inputs->cells[1]);
  EmitSequence(c, c.block, 0, 0);
  NoteKeptThrough(c);
  c.rowCallsNothing = !c.rowCalls;
  EmitSource(c, 0);
  EmitSource(c, 1);
  EmitAddWordRegister(c.code, kEntryRegister, 8);
  EmitIncrementRegister32(c.code, kColumnRegister);
  EmitJumpBack(c.code, loop);
  PatchJump(c.code, toDone);
  EmitDeferredInputs(c);
  PatchJump(c.code, toNone);
  EmitStore32(c.code, kRbp, offsetof(NativeRow, column), kColumnRegister);
  EmitStoreWord(c.code, kRbp, offsetof(NativeRow, entries), kEntryRegister);
  if (frame != 0) EmitAdjustStack(c.code, frame);
  for (int i = kRowSavedCount - 1; i >= 0; --i) EmitPop(c.code, kRowSaved[i]);
  EmitReturn(c.code);
}

// One pass of the walk into code (bytes null: counting only).
bool RunPass(NativeCompiler& c) {
  c.numberCount = 0;
  c.keptMost = 0;
  c.passesStarted = false;
  c.failed = false;
  EmitEntry(c, c.block, *c.inputs);
  if (c.rowEntry) {
    c.rowStart = c.code.size;
    EmitRowEntry(c);
  }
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
  c.block = block;
  c.inputs = &inputs;
  c.rowEntry = NativeRowEntryPossible(block, inputs);
  // A first count with the largest frame finds how many slots the calls need; a second one counts
  // the code with the frame cut to that.
  c.frameBytes = 8 * kValueRegisters + kFrameAlignment;
  if (!RunPass(c)) return false;
  c.frameBytes = AlignedTo(8 * c.keptMost, 16) + kFrameAlignment;
  if (!RunPass(c)) return false;
  // The numbers go on pages of their own after the code, which are not executable, so that no
  // number a script writes is ever where the processor would run it.
  const int32_t codeBytes = AlignedTo(c.code.size, kCodePageBytes);
  const int32_t total = codeBytes + 8 * c.numberCount;
  void* memory = PlatformAllocateCode(static_cast<size_t>(total));
  if (memory == nullptr) return false;
  c.code = CodeBuffer{static_cast<uint8_t*>(memory), 0, total, false};
  c.numbersStart = codeBytes;
  const bool written = RunPass(c) && c.code.size <= codeBytes;
  if (!written ||
      !PlatformSealCode(memory, static_cast<size_t>(total), static_cast<size_t>(codeBytes))) {
    PlatformFreeCode(memory, static_cast<size_t>(total));
    return false;
  }
  script->native.memory = memory;
  script->native.bytes = static_cast<size_t>(total);
  script->native.entry = reinterpret_cast<NativeEntry>(memory);
  if (c.rowEntry)
    script->native.row =
        reinterpret_cast<NativeRowEntry>(static_cast<uint8_t*>(memory) + c.rowStart);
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

// What both compilers ask of a block (native_blocks.h).
bool NativeCallsOut(const Operand& operand) {
  if (operand.tag == OperandTag::ArrayElement) return true;
  if (operand.tag != OperandTag::Call) return false;
  const CallNode* node = operand.call;
  switch (node->builtin->native.kind) {
    case NativeKind::OwnHandler:
      return true;
    case NativeKind::Set:
      if (node->operands[0].tag != OperandTag::Variable) return true;
      break;
    case NativeKind::Wrap:
      if (node->operandCount != 1) return true;
      break;
    default:
      break;
  }
  for (int32_t i = 0; i < node->operandCount; ++i)
    if (NativeCallsOut(node->operands[i])) return true;
  return false;
}

bool NativeRowEntryPossible(const CallNode* block, const NativeEntryCells& inputs) {
  if (inputs.sources[0] == nullptr || inputs.sources[1] == nullptr) return false;
  for (int k = 2; k < kNativeEntryInputs; ++k)
    if (inputs.cells[k][0] != nullptr || inputs.cells[k][1] != nullptr) return false;
  for (int32_t i = 0; i < block->operandCount; ++i)
    if (NativeCallsOut(block->operands[i])) return false;
  return true;
}

// The browser's code is a module in the function table, released by wasm_blocks.cpp.
#if !defined(__EMSCRIPTEN__)
void FreeNativeCode(Script* script) {
  NativeCode& native = script->native;
  PlatformFreeCode(native.memory, native.bytes);
  native.memory = nullptr;
  native.bytes = 0;
  native.entry = nullptr;
  native.row = nullptr;
}
#endif
