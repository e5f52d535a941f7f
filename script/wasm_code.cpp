/*
 * Writes the parts of a WebAssembly module into a CodeBuffer: LEB128 numbers, names, a few
 * instructions and all that precedes the first function body. The module functions lean on the
 * small emitters, which all end in EmitByte. Since a buffer without bytes only counts, the same
 * code that writes a piece can also measure it. EmitModuleHead stops after the entry body's size,
 * so the caller must append the bodies with exactly the lengths it announced.
 */
#include "script/wasm_code.h"

#include <cstring>

namespace {

constexpr uint8_t kSectionType = 1, kSectionImport = 2, kSectionFunction = 3, kSectionExport = 7,
                  kSectionCode = 10;
constexpr uint8_t kImportTable = 1, kImportMemory = 2, kExportFunction = 0;
// A shared memory must say its largest size: 65536 pages of 64 KiB, all a 32-bit address reaches,
// never smaller than what the module's own memory may grow to.
constexpr uint32_t kMostMemoryPages = 65536;

// The section's bytes as written by fill, after its id and its size, which a counting run of fill
// finds first.
template <class Fill>
void EmitSection(CodeBuffer& code, uint8_t id, Fill fill) {
  // fill runs twice, so it must emit the same bytes both times and change nothing else; otherwise
  // the size written in front would not match the contents.
  CodeBuffer count{nullptr, 0, 0, false};
  fill(count);
  EmitByte(code, id);
  EmitUnsigned(code, static_cast<uint32_t>(count.size));
  fill(code);
}

// A function type of the parameters, with a double as its result or none.
void EmitFunctionType(CodeBuffer& code, const uint8_t* parameters, uint32_t count, bool result) {
  EmitByte(code, kWasmFunctionType);
  EmitUnsigned(code, count);
  for (uint32_t i = 0; i < count; ++i) EmitByte(code, parameters[i]);
  EmitUnsigned(code, result ? 1 : 0);
  if (result) EmitByte(code, kWasmF64);
}

void EmitTypes(CodeBuffer& code) {
  static const uint8_t entry[] = {kWasmI32, kWasmF64, kWasmF64, kWasmF64,
                                  kWasmF64, kWasmF64, kWasmF64};
  static const uint8_t two[] = {kWasmF64, kWasmF64};
  static const uint8_t handler[] = {kWasmI32, kWasmI32};
  // The order of these five types fixes the indices that WasmType names, so both must change
  // together.
  EmitUnsigned(code, 5);
  EmitFunctionType(code, entry, 7, true);
  // The count of 1 takes only the first entry of two.
  EmitFunctionType(code, two, 1, true);
  EmitFunctionType(code, two, 2, true);
  EmitFunctionType(code, handler, 2, true);
  EmitFunctionType(code, handler, 2, false);
}

void EmitImports(CodeBuffer& code, bool sharedMemory) {
  EmitUnsigned(code, 2);
  EmitName(code, "env");
  EmitName(code, "memory");
  EmitByte(code, kImportMemory);
  // Limits flags: 3 means shared with a maximum, which must then follow the minimum; 0 means a
  // minimum alone.
  EmitByte(code, sharedMemory ? 3 : 0);
  EmitUnsigned(code, 0);
  if (sharedMemory) EmitUnsigned(code, kMostMemoryPages);
  EmitName(code, "env");
  EmitName(code, "table");
  EmitByte(code, kImportTable);
  EmitByte(code, kWasmFuncref);
  EmitByte(code, 0);
  EmitUnsigned(code, 0);
}

}  // namespace

// Seven bits per byte, lowest first, the top bit marking that more follow: 300 becomes 0xAC 0x02.
// The loop tests at its end so that 0 still yields one byte.
void EmitUnsigned(CodeBuffer& code, uint32_t value) {
  do {
    const uint8_t low = value & 0x7F;
    value >>= 7;
    EmitByte(code, static_cast<uint8_t>(value != 0 ? low | 0x80 : low));
  } while (value != 0);
}

void EmitSigned(CodeBuffer& code, int64_t value) {
  for (;;) {
    const uint8_t low = value & 0x7F;
    value >>= 7;  // arithmetic: the sign stays
    // The last byte's bit 6 is read back as the sign, so 64 needs two bytes, 0xC0 0x00, while -1
    // fits in 0x7F.
    const bool done = (value == 0 && (low & 0x40) == 0) || (value == -1 && (low & 0x40) != 0);
    EmitByte(code, static_cast<uint8_t>(done ? low : low | 0x80));
    if (done) return;
  }
}

void EmitName(CodeBuffer& code, const char* name) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  EmitUnsigned(code, length);
  for (uint32_t i = 0; i < length; ++i) EmitByte(code, static_cast<uint8_t>(name[i]));
}

void EmitI32Const(CodeBuffer& code, uint32_t value) {
  EmitByte(code, kWasmI32Const);
  // Through int32_t, 0xFFFFFFFF becomes -1 and one byte; widened as unsigned it would be out of
  // range for an i32.
  EmitSigned(code, static_cast<int32_t>(value));
}

void EmitF64Const(CodeBuffer& code, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  EmitF64Bits(code, bits);
}

void EmitF64Bits(CodeBuffer& code, uint64_t bits) {
  EmitByte(code, kWasmF64Const);
  Emit64(code, bits);
}

// Validation rejects an alignment above the access's own size, so an f64 takes at most 3.
void EmitMemoryAccess(CodeBuffer& code, uint8_t opcode, uint32_t alignLog2, uint32_t offset) {
  EmitByte(code, opcode);
  EmitUnsigned(code, alignLog2);
  EmitUnsigned(code, offset);
}

void EmitCallIndirect(CodeBuffer& code, uint32_t typeIndex) {
  EmitByte(code, kWasmCallIndirect);
  EmitUnsigned(code, typeIndex);
  EmitByte(code, 0);
}

void EmitModuleHead(CodeBuffer& code, uint32_t entryBytes, uint32_t rowBytes, bool sharedMemory) {
  static const uint8_t header[] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  const uint32_t functions = rowBytes != 0 ? 2 : 1;
  for (uint8_t byte : header) EmitByte(code, byte);
  EmitSection(code, kSectionType, EmitTypes);
  EmitSection(code, kSectionImport, [&](CodeBuffer& c) { EmitImports(c, sharedMemory); });
  EmitSection(code, kSectionFunction, [&](CodeBuffer& c) {
    EmitUnsigned(c, functions);
    EmitUnsigned(c, kWasmEntryType);
    if (functions == 2) EmitUnsigned(c, kWasmRowType);
  });
  EmitSection(code, kSectionExport, [&](CodeBuffer& c) {
    EmitUnsigned(c, functions);
    EmitName(c, "entry");
    EmitByte(c, kExportFunction);
    // Function indices start at 0 here because the imports are a memory and a table, not
    // functions.
    EmitUnsigned(c, 0);
    if (functions == 1) return;
    EmitName(c, "row");
    EmitByte(c, kExportFunction);
    EmitUnsigned(c, 1);
  });
  // The code section: the functions' count, then each body after its size; the bodies themselves
  // follow.
  CodeBuffer count{nullptr, 0, 0, false};
  EmitUnsigned(count, entryBytes);
  if (functions == 2) EmitUnsigned(count, rowBytes);
  EmitByte(code, kSectionCode);
  // The 1 is the function count's single byte. Bodies of 200 and 50 bytes have size fields of 2
  // and 1, giving 1 + 3 + 250 = 254.
  EmitUnsigned(code, static_cast<uint32_t>(1 + count.size) + entryBytes + rowBytes);
  EmitUnsigned(code, functions);
  EmitUnsigned(code, entryBytes);
}
