// Web side of the memory for machine code: none, since WebAssembly cannot run code it writes into
// its own memory. Native blocks come as modules of their own instead, compiled by the browser and
// put into the module's function table, which grows by one place for each that no released
// module left free.
#include <emscripten.h>

#include "platform/platform.h"

void* PlatformAllocateCode(size_t) { return nullptr; }

bool PlatformSealCode(void*, size_t, size_t) { return false; }

void PlatformFreeCode(void*, size_t) {}

// The bytes are copied out of the memory, which the browser compiles from only when it is not
// shared between threads.
EM_JS(uint32_t, ravlo_install_code_module, (const uint8_t* bytes, size_t size), {
  try {
    var code = new Uint8Array(wasmMemory.buffer, bytes, size).slice();
    var imports = {env : {memory : wasmMemory, table : wasmTable}};
    var instance = new WebAssembly.Instance(new WebAssembly.Module(code), imports);
    var free = Module.ravloFreeEntries || (Module.ravloFreeEntries = []);
    var entry = free.length > 0 ? free.pop() : wasmTable.grow(1);
    wasmTable.set(entry, instance.exports.entry);
    return entry;
  } catch (error) {
    return 0;
  }
});

EM_JS(void, ravlo_release_code_module, (uint32_t entry), {
  wasmTable.set(entry, null);
  (Module.ravloFreeEntries || (Module.ravloFreeEntries = [])).push(entry);
});

uint32_t PlatformInstallCodeModule(const uint8_t* bytes, size_t size) {
  return ravlo_install_code_module(bytes, size);
}

void PlatformReleaseCodeModule(uint32_t entry) { ravlo_release_code_module(entry); }
