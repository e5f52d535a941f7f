// The encodings of x86_code.h. Every instruction is written in its one plain form (a 32-bit
// displacement even where 8 bits would do), so that both passes over a block see the same sizes.
#include "script/x86_code.h"

#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr bool kWide = true;
#else
constexpr bool kWide = false;
#endif
constexpr uint8_t kRexWide = 0x48;
constexpr uint8_t kTwoByteOpcode = 0x0F;

// A REX prefix for registers 8..15 in the ModRM reg (r) and rm (b) fields, when either needs it.
void EmitRegisterPrefix(CodeBuffer& code, int r, int b) {
  const uint8_t rex = static_cast<uint8_t>(0x40 | (r >= 8 ? 4 : 0) | (b >= 8 ? 1 : 0));
  if (rex != 0x40) EmitByte(code, rex);
}

uint8_t ModRm(int mod, int reg, int rm) {
  return static_cast<uint8_t>((mod << 6) | ((reg & 7) << 3) | (rm & 7));
}

void EmitRegisterForm(CodeBuffer& code, uint8_t prefix, uint8_t opcode, int destination,
                      int source) {
  EmitByte(code, prefix);
  EmitRegisterPrefix(code, destination, source);
  EmitByte(code, kTwoByteOpcode);
  EmitByte(code, opcode);
  EmitByte(code, ModRm(3, destination, source));
}

}  // namespace

void EmitByte(CodeBuffer& code, uint8_t byte) {
  if (code.bytes != nullptr) {
    if (code.size >= code.capacity) {
      code.overflowed = true;
      return;
    }
    code.bytes[code.size] = byte;
  }
  ++code.size;
}

void Emit32(CodeBuffer& code, uint32_t value) {
  for (int i = 0; i < 4; ++i) EmitByte(code, static_cast<uint8_t>(value >> (8 * i)));
}

void Emit64(CodeBuffer& code, uint64_t value) {
  for (int i = 0; i < 8; ++i) EmitByte(code, static_cast<uint8_t>(value >> (8 * i)));
}

void PlaceData(CodeBuffer& code, int32_t offset, const void* data, int32_t count) {
  if (code.bytes == nullptr) return;
  if (offset < 0 || count > code.capacity - offset) {
    code.overflowed = true;
    return;
  }
  std::memcpy(code.bytes + offset, data, static_cast<size_t>(count));
}

void EmitScalarMemory(CodeBuffer& code, uint8_t opcode, int xmm, int base, int32_t displacement) {
  EmitByte(code, 0xF2);
  EmitRegisterPrefix(code, xmm, 0);
  EmitByte(code, kTwoByteOpcode);
  EmitByte(code, opcode);
  EmitByte(code, ModRm(2, xmm, base));
  if ((base & 7) == kRsp) EmitByte(code, 0x24);  // a SIB byte: [rsp] has no ModRM form of its own
  Emit32(code, static_cast<uint32_t>(displacement));
}

// ModRM 00 with rm 101 is [rip + disp32] on x86-64 and [disp32] on 32-bit x86.
void EmitDataForm(CodeBuffer& code, uint8_t prefix, uint8_t opcode, int xmm, int32_t target) {
  EmitByte(code, prefix);
  EmitRegisterPrefix(code, xmm, 0);
  EmitByte(code, kTwoByteOpcode);
  EmitByte(code, opcode);
  EmitByte(code, ModRm(0, xmm, 5));
  if constexpr (kWide) {
    // The displacement counts from the end of the instruction, which its four bytes finish.
    Emit32(code, static_cast<uint32_t>(target - (code.size + 4)));
  } else {
    Emit32(code, static_cast<uint32_t>(reinterpret_cast<MachineWord>(code.bytes) +
                                       static_cast<MachineWord>(target)));
  }
}

void EmitScalarData(CodeBuffer& code, uint8_t opcode, int xmm, int32_t target) {
  EmitDataForm(code, 0xF2, opcode, xmm, target);
}

void EmitPackedData(CodeBuffer& code, uint8_t opcode, int xmm, int32_t target) {
  EmitDataForm(code, 0x66, opcode, xmm, target);
}

void EmitScalarRegisters(CodeBuffer& code, uint8_t opcode, int destination, int source) {
  EmitRegisterForm(code, 0xF2, opcode, destination, source);
}

void EmitPackedRegisters(CodeBuffer& code, uint8_t opcode, int destination, int source) {
  EmitRegisterForm(code, 0x66, opcode, destination, source);
}

// Registers 8..15 (x86-64 only) take a REX prefix with the B bit.
void EmitPush(CodeBuffer& code, int reg) {
  if (reg >= 8) EmitByte(code, 0x41);
  EmitByte(code, static_cast<uint8_t>(0x50 + (reg & 7)));
}

void EmitPushImmediate(CodeBuffer& code, uint32_t value) {
  EmitByte(code, 0x68);
  Emit32(code, value);
}

void EmitPop(CodeBuffer& code, int reg) {
  if (reg >= 8) EmitByte(code, 0x41);
  EmitByte(code, static_cast<uint8_t>(0x58 + (reg & 7)));
}

void EmitMoveRegister(CodeBuffer& code, int destination, int source) {
  if constexpr (kWide) EmitByte(code, kRexWide);
  EmitByte(code, 0x89);
  EmitByte(code, ModRm(3, source, destination));
}

void EmitMoveImmediate(CodeBuffer& code, int reg, MachineWord value) {
  if constexpr (kWide) EmitByte(code, kRexWide);
  EmitByte(code, static_cast<uint8_t>(0xB8 + reg));
  if constexpr (kWide) {
    Emit64(code, value);
  } else {
    Emit32(code, static_cast<uint32_t>(value));
  }
}

void EmitAdjustStack(CodeBuffer& code, int32_t bytes) {
  if constexpr (kWide) EmitByte(code, kRexWide);
  EmitByte(code, 0x81);
  EmitByte(code, bytes >= 0 ? ModRm(3, 0, kRsp) : ModRm(3, 5, kRsp));
  Emit32(code, static_cast<uint32_t>(bytes >= 0 ? bytes : -bytes));
}

// One 64-bit store of an immediate 0 on x86-64, two 32-bit ones (at base and base + 4) on 32-bit
// x86.
void EmitClearInt64(CodeBuffer& code, int base) {
  if constexpr (kWide) {
    EmitByte(code, kRexWide);
    EmitByte(code, 0xC7);
    EmitByte(code, ModRm(0, 0, base));
    Emit32(code, 0);
  } else {
    EmitByte(code, 0xC7);
    EmitByte(code, ModRm(0, 0, base));
    Emit32(code, 0);
    EmitByte(code, 0xC7);
    EmitByte(code, ModRm(1, 0, base));
    EmitByte(code, 4);
    Emit32(code, 0);
  }
}

void EmitCallRegister(CodeBuffer& code, int reg) {
  EmitByte(code, 0xFF);
  EmitByte(code, ModRm(3, 2, reg));
}

void EmitCallThrough(CodeBuffer& code, int reg) {
  EmitByte(code, 0xFF);
  EmitByte(code, ModRm(0, 2, reg));
}

void EmitShortJump(CodeBuffer& code, ShortJump condition, int8_t distance) {
  EmitByte(code, condition);
  EmitByte(code, static_cast<uint8_t>(distance));
}

void EmitReturn(CodeBuffer& code) { EmitByte(code, 0xC3); }

namespace {

// A REX prefix for a general-register instruction: W for a word on x86-64, R and B for registers
// 8..15 in the ModRM reg and rm fields; none when no bit is needed.
void EmitGeneralPrefix(CodeBuffer& code, bool word, int r, int b) {
  const uint8_t rex =
      static_cast<uint8_t>(0x40 | (word && kWide ? 8 : 0) | (r >= 8 ? 4 : 0) | (b >= 8 ? 1 : 0));
  if (rex != 0x40) EmitByte(code, rex);
}

// opcode reg, [base + disp32], a general register and a word or 32-bit operand.
void EmitMemoryForm(CodeBuffer& code, bool word, uint8_t opcode, int reg, int base,
                    int32_t displacement) {
  EmitGeneralPrefix(code, word, reg, base);
  EmitByte(code, opcode);
  EmitByte(code, ModRm(2, reg, base));
  if ((base & 7) == kRsp) EmitByte(code, 0x24);
  Emit32(code, static_cast<uint32_t>(displacement));
}

int32_t EmitRelative32(CodeBuffer& code) {
  const int32_t at = code.size;
  Emit32(code, 0);
  return at;
}

}  // namespace

void EmitLoad32(CodeBuffer& code, int reg, int base, int32_t displacement) {
  EmitMemoryForm(code, false, 0x8B, reg, base, displacement);
}

void EmitStore32(CodeBuffer& code, int base, int32_t displacement, int reg) {
  EmitMemoryForm(code, false, 0x89, reg, base, displacement);
}

void EmitCompare32(CodeBuffer& code, int reg, int base, int32_t displacement) {
  EmitMemoryForm(code, false, 0x3B, reg, base, displacement);
}

void EmitSubtract32(CodeBuffer& code, int reg, int base, int32_t displacement) {
  EmitMemoryForm(code, false, 0x2B, reg, base, displacement);
}

void EmitMoveImmediate32(CodeBuffer& code, int reg, uint32_t value) {
  EmitByte(code, static_cast<uint8_t>(0xB8 + reg));
  Emit32(code, value);
}

void EmitStoreWord(CodeBuffer& code, int base, int32_t displacement, int reg) {
  EmitMemoryForm(code, true, 0x89, reg, base, displacement);
}

void EmitMoveRegister32(CodeBuffer& code, int destination, int source) {
  EmitGeneralPrefix(code, false, source, destination);
  EmitByte(code, 0x89);
  EmitByte(code, ModRm(3, source, destination));
}

void EmitIncrementRegister32(CodeBuffer& code, int reg) {
  EmitGeneralPrefix(code, false, 0, reg);
  EmitByte(code, 0xFF);
  EmitByte(code, ModRm(3, 0, reg));
}

void EmitAddWordRegister(CodeBuffer& code, int reg, int8_t value) {
  EmitGeneralPrefix(code, true, 0, reg);
  EmitByte(code, 0x83);
  EmitByte(code, ModRm(3, 0, reg));
  EmitByte(code, static_cast<uint8_t>(value));
}

void EmitLoadWord(CodeBuffer& code, int reg, int base, int32_t displacement) {
  EmitMemoryForm(code, true, 0x8B, reg, base, displacement);
}

void EmitIntegerToDouble(CodeBuffer& code, int xmm, int reg) {
  EmitRegisterForm(code, 0xF2, 0x2A, xmm, reg);
}

void EmitTruncateToInteger(CodeBuffer& code, int reg, int xmm) {
  EmitRegisterForm(code, 0xF2, 0x2C, reg, xmm);
}

int32_t EmitJumpIfEqualForward(CodeBuffer& code) { return EmitJumpIfForward(code, kJumpIfEqual); }

// The rel32 form of a condition's jump is its rel8 opcode plus 0x10, after the two-byte escape.
int32_t EmitJumpIfForward(CodeBuffer& code, ShortJump condition) {
  EmitByte(code, kTwoByteOpcode);
  EmitByte(code, static_cast<uint8_t>(condition + 0x10));
  return EmitRelative32(code);
}

int32_t EmitJumpIfGreaterOrEqualForward(CodeBuffer& code) {
  EmitByte(code, kTwoByteOpcode);
  EmitByte(code, 0x8D);
  return EmitRelative32(code);
}

int32_t EmitJumpForward(CodeBuffer& code) {
  EmitByte(code, 0xE9);
  return EmitRelative32(code);
}

// The distance counts from the end of the jump, which its four bytes finish.
void PatchJump(CodeBuffer& code, int32_t at) {
  const uint32_t distance = static_cast<uint32_t>(code.size - (at + 4));
  if (code.bytes == nullptr || at < 0 || at + 4 > code.capacity) return;
  for (int i = 0; i < 4; ++i) code.bytes[at + i] = static_cast<uint8_t>(distance >> (8 * i));
}

void EmitJumpBack(CodeBuffer& code, int32_t target) {
  EmitByte(code, 0xE9);
  Emit32(code, static_cast<uint32_t>(target - (code.size + 4)));
}

// 66 [REX] 0F 3A 0B /r ib.
void EmitRoundScalar(CodeBuffer& code, int destination, int source, uint8_t mode) {
  EmitByte(code, 0x66);
  EmitRegisterPrefix(code, destination, source);
  EmitByte(code, kTwoByteOpcode);
  EmitByte(code, 0x3A);
  EmitByte(code, 0x0B);
  EmitByte(code, ModRm(3, destination, source));
  EmitByte(code, mode);
}
