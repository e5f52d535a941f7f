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

// General registers by their encoding (eax, ecx, ... on 32-bit x86); native code uses only the
// first eight.
enum GeneralRegister : int { kRax = 0, kRcx = 1, kRdx = 2, kRbx = 3, kRsp = 4, kRsi = 6, kRdi = 7 };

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
};
enum PackedOpcode : uint8_t {
  kMovePacked = 0x28,        // MOVAPD xmm, xmm
  kCompareUnordered = 0x2E,  // UCOMISD xmm, xmm
  kCompareOrdered = 0x2F,    // COMISD xmm, xmm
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
void EmitJumpIfAboveOrEqual(CodeBuffer& code, int8_t distance);        // JAE rel8
void EmitJumpIfNotParity(CodeBuffer& code, int8_t distance);           // JNP rel8
void EmitReturn(CodeBuffer& code);
