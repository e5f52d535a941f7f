// Writing x86 machine code: the handful of instructions that native blocks (native_blocks.h) are
// made of, each written out byte by byte into a CodeBuffer. A buffer without bytes only counts, so
// that a first pass can size the memory the second pass writes into.
//
// The code is for the processor the module is built for: on x86-64 the general registers and the
// moves between them are 64 bits wide, and registers 8..15 are reached through REX prefixes; on
// 32-bit x86 they are 32 bits wide and only the first eight of each kind exist.
#pragma once

#include <cstdint>

struct CodeBuffer {
  uint8_t* bytes;    // null while the size is only counted
  int32_t size;      // bytes written (or counted) so far
  int32_t capacity;  // room in bytes; writing past it sets overflowed instead
  bool overflowed;
};

// General registers by their encoding (eax, ecx, ... on 32-bit x86); native code uses the first
// eight, and the row entry r12 to r15 on x86-64 as well.
enum GeneralRegister : int {
  kRax = 0,
  kRcx = 1,
  kRdx = 2,
  kRbx = 3,
  kRsp = 4,
  kRbp = 5,
  kRsi = 6,
  kRdi = 7,
  kR12 = 12,
  kR13 = 13,
  kR14 = 14,
  kR15 = 15
};

// A machine word: 64 bits on x86-64, 32 on 32-bit x86.
using MachineWord = uintptr_t;

// Second opcode bytes of the scalar double instructions (prefix F2) and of the packed ones used on
// single registers (prefix 66).
enum ScalarOpcode : uint8_t {
  kMoveScalar = 0x10,   // MOVSD xmm, m64 / xmm
  kStoreScalar = 0x11,  // MOVSD m64, xmm
  kAddScalar = 0x58,
  kMultiplyScalar = 0x59,
  kSubtractScalar = 0x5C,
  kMinimumScalar = 0x5D,
  kDivideScalar = 0x5E,
  kMaximumScalar = 0x5F,
};
enum PackedOpcode : uint8_t {
  kMovePacked = 0x28,        // MOVAPD xmm, xmm
  kCompareUnordered = 0x2E,  // UCOMISD xmm, xmm
  kCompareOrdered = 0x2F,    // COMISD xmm, xmm
  kAndPacked = 0x54,         // ANDPD xmm, xmm / m128
  kXorPacked = 0x57,         // XORPD xmm, xmm
};

void EmitByte(CodeBuffer& code, uint8_t byte);
void Emit32(CodeBuffer& code, uint32_t value);
void Emit64(CodeBuffer& code, uint64_t value);
// Copies count bytes of data to offset, in room the buffer has (the numbers after the code).
void PlaceData(CodeBuffer& code, int32_t offset, const void* data, int32_t count);

// opcode xmm, [base + displacement]; base is one of the first eight general registers.
void EmitScalarMemory(CodeBuffer& code, uint8_t opcode, int xmm, int base, int32_t displacement);
// opcode xmm, [target], target an offset in the same buffer: relative to the instruction on
// x86-64, an absolute address on 32-bit x86 (taken from where the buffer's bytes are).
void EmitScalarData(CodeBuffer& code, uint8_t opcode, int xmm, int32_t target);
// The same for a packed instruction (prefix 66), whose 16 bytes at target must be 16-aligned.
void EmitPackedData(CodeBuffer& code, uint8_t opcode, int xmm, int32_t target);
void EmitDataForm(CodeBuffer& code, uint8_t prefix, uint8_t opcode, int xmm, int32_t target);
// opcode destination, source, both xmm registers (0..15).
void EmitScalarRegisters(CodeBuffer& code, uint8_t opcode, int destination, int source);
void EmitPackedRegisters(CodeBuffer& code, uint8_t opcode, int destination, int source);

void EmitPush(CodeBuffer& code, int reg);
void EmitPushImmediate(CodeBuffer& code, uint32_t value);  // PUSH imm32 (32-bit x86 only)
void EmitPop(CodeBuffer& code, int reg);
void EmitMoveRegister(CodeBuffer& code, int destination, int source);  // MOV of a word
void EmitMoveImmediate(CodeBuffer& code, int reg, MachineWord value);  // MOV of a word
void EmitAdjustStack(CodeBuffer& code, int32_t bytes);                 // ADD RSP (SUB if negative)
void EmitClearInt64(CodeBuffer& code, int base);                       // the 64 bits at [base] = 0
void EmitCallRegister(CodeBuffer& code, int reg);                      // CALL reg
void EmitCallThrough(CodeBuffer& code, int reg);                       // CALL [reg]
// The jumps of rel8 by their condition (the opcode), each over the next distance bytes.
enum ShortJump : uint8_t {
  kJumpIfBelow = 0x72,
  kJumpIfAboveOrEqual = 0x73,
  kJumpIfEqual = 0x74,
  kJumpIfNotEqual = 0x75,
  kJumpIfBelowOrEqual = 0x76,
  kJumpIfParity = 0x7A,
  kJumpIfNotParity = 0x7B,
};
void EmitShortJump(CodeBuffer& code, ShortJump condition, int8_t distance);
// ROUNDSD destination, source, mode (SSE4.1); mode 9 rounds down without the precision exception.
constexpr uint8_t kRoundDown = 9;
void EmitRoundScalar(CodeBuffer& code, int destination, int source, uint8_t mode);
void EmitReturn(CodeBuffer& code);

// What the fill's loop of a row entry needs besides: 32-bit integers to and from memory at
// [base + displacement], the conversions between them and doubles, and jumps of 32-bit distance.
void EmitLoad32(CodeBuffer& code, int reg, int base, int32_t displacement);      // MOV r32, m32
void EmitStore32(CodeBuffer& code, int base, int32_t displacement, int reg);     // MOV m32, r32
void EmitCompare32(CodeBuffer& code, int reg, int base, int32_t displacement);   // CMP r32, m32
void EmitSubtract32(CodeBuffer& code, int reg, int base, int32_t displacement);  // SUB r32, m32
void EmitMoveImmediate32(CodeBuffer& code, int reg, uint32_t value);             // MOV r32, imm32
void EmitLoadWord(CodeBuffer& code, int reg, int base, int32_t displacement);    // MOV of a word
void EmitStoreWord(CodeBuffer& code, int base, int32_t displacement, int reg);   // MOV of a word
void EmitMoveRegister32(CodeBuffer& code, int destination, int source);          // MOV r32, r32
void EmitIncrementRegister32(CodeBuffer& code, int reg);                         // INC r32
void EmitAddWordRegister(CodeBuffer& code, int reg, int8_t value);               // ADD r, imm8
void EmitIntegerToDouble(CodeBuffer& code, int xmm, int reg);    // CVTSI2SD xmm, r32
void EmitTruncateToInteger(CodeBuffer& code, int reg, int xmm);  // CVTTSD2SI r32, xmm
// Forward jumps: each returns where its distance goes, which PatchJump fills in with the distance
// to the present end of the code once the target is reached.
int32_t EmitJumpIfEqualForward(CodeBuffer& code);                  // JE rel32
int32_t EmitJumpIfForward(CodeBuffer& code, ShortJump condition);  // Jcc rel32, the same condition
int32_t EmitJumpIfGreaterOrEqualForward(CodeBuffer& code);         // JGE rel32 (signed)
int32_t EmitJumpForward(CodeBuffer& code);                         // JMP rel32
void PatchJump(CodeBuffer& code, int32_t at);
void EmitJumpBack(CodeBuffer& code, int32_t target);  // JMP rel32 to an offset already written
