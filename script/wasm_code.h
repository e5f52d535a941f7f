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
  kWasmEnd = 0x0B,
  kWasmCallIndirect = 0x11,
  kWasmDrop = 0x1A,
  kWasmSelect = 0x1B,
  kWasmLocalGet = 0x20,
  kWasmLocalSet = 0x21,
  kWasmLocalTee = 0x22,
  kWasmI32Load = 0x28,
  kWasmF64Load = 0x2B,
  kWasmF64Store = 0x39,
  kWasmI64Store = 0x37,
  kWasmI32Const = 0x41,
  kWasmI64Const = 0x42,
  kWasmF64Const = 0x44,
  kWasmF64Equal = 0x61,
  kWasmF64GreaterOrEqual = 0x66,
  kWasmF64Add = 0xA0,
  kWasmF64Subtract = 0xA1,
  kWasmF64Multiply = 0xA2,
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
};

// The module around one function of the entry's type whose body (its locals and code, without
// the size in front) is bodyBytes long: everything before the body, then the body, then nothing.
// It imports the memory ("env" "memory", shared where sharedMemory) and the function table ("env"
// "table") and exports the function as "entry".
void EmitModuleHead(CodeBuffer& code, uint32_t bodyBytes, bool sharedMemory);
