// Writing WebAssembly: the handful of instructions and the module frame that native blocks
// (native_blocks.h) are made of in the browser, written byte by byte into a CodeBuffer
// (x86_code.h), which counts only while it has no bytes.
#pragma once

#include <cstdint>

#include "script/x86_code.h"

// Value types and the opcodes native blocks use.
enum WasmByte : uint8_t {
  kWasmI32 = 0x7F,
  kWasmI64 = 0x7E,
  kWasmF64 = 0x7C,
  kWasmFunctionType = 0x60,
  kWasmFuncref = 0x70,
  kWasmIf = 0x04,
  kWasmElse = 0x05,
  kWasmEnd = 0x0B,
  kWasmCallIndirect = 0x11,
  kWasmDrop = 0x1A,
  kWasmSelect = 0x1B,
  kWasmBlock = 0x02,
  kWasmLoop = 0x03,
  kWasmBranch = 0x0C,
  kWasmBranchIf = 0x0D,
  kWasmEmptyType = 0x40,  // a block of no result
  kWasmLocalGet = 0x20,
  kWasmLocalSet = 0x21,
  kWasmLocalTee = 0x22,
  kWasmI32Load = 0x28,
  kWasmI32Store = 0x36,
  kWasmF64Load = 0x2B,
  kWasmF64Store = 0x39,
  kWasmI64Store = 0x37,
  kWasmI32Const = 0x41,
  kWasmI64Const = 0x42,
  kWasmF64Const = 0x44,
  kWasmF64Equal = 0x61,
  kWasmF64NotEqual = 0x62,
  kWasmF64Less = 0x63,
  kWasmF64Greater = 0x64,
  kWasmF64LessOrEqual = 0x65,
  kWasmF64GreaterOrEqual = 0x66,
  kWasmF64Absolute = 0x99,
  kWasmF64Negate = 0x9A,
  kWasmF64Add = 0xA0,
  kWasmF64Subtract = 0xA1,
  kWasmI32GreaterOrEqual = 0x4E,  // signed
  kWasmI32Add = 0x6A,
  kWasmI32Subtract = 0x6B,
  kWasmF64Multiply = 0xA2,
  kWasmF64Divide = 0xA3,
  kWasmF64FromSigned = 0xB7,         // f64.convert_i32_s
  kWasmF64FromUnsigned = 0xB8,       // f64.convert_i32_u
  kWasmPrefixFC = 0xFC,              // before kWasmI32TruncateSaturated
  kWasmI32TruncateSaturated = 0x02,  // i32.trunc_sat_f64_s: towards 0, out of range to the limit
};

void EmitUnsigned(CodeBuffer& code, uint32_t value);  // unsigned LEB128
void EmitSigned(CodeBuffer& code, int64_t value);     // signed LEB128
void EmitName(CodeBuffer& code, const char* name);    // its length, then its bytes
void EmitI32Const(CodeBuffer& code, uint32_t value);  // the 32 bits, whatever their sign
void EmitF64Const(CodeBuffer& code, double value);    // the double's own bits, NaN's included
void EmitF64Bits(CodeBuffer& code, uint64_t bits);    // the double of these bits
// opcode with its alignment (the log2 of the access's bytes) and its offset from the address.
void EmitMemoryAccess(CodeBuffer& code, uint8_t opcode, uint32_t alignLog2, uint32_t offset);
// call_indirect of a function of type typeIndex through table 0.
void EmitCallIndirect(CodeBuffer& code, uint32_t typeIndex);

// The signatures native blocks call and export, by their index in the module's type section.
enum WasmType : uint32_t {
  kWasmEntryType = 0,    // (i32 script, f64 x 6) -> f64: the entry
  kWasmUnaryType = 1,    // (f64) -> f64: an Apply of one operand
  kWasmBinaryType = 2,   // (f64, f64) -> f64: an Apply of two
  kWasmHandlerType = 3,  // (i32, i32) -> f64: a handler, and the element read
  kWasmRowType = 4,      // (i32 script, i32 row) -> nothing: the row entry
};

// The module around a function of the entry's type whose body (its locals and code, without the
// size in front) is entryBytes long and, unless rowBytes is 0, one of the row entry's type of
// rowBytes: everything before the entry's body. The entry's body follows, then, for a row entry,
// rowBytes as EmitUnsigned writes it and its body. The module imports the memory ("env" "memory",
// shared where sharedMemory) and the function table ("env" "table") and exports the functions as
// "entry" and "row".
void EmitModuleHead(CodeBuffer& code, uint32_t entryBytes, uint32_t rowBytes, bool sharedMemory);
