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
// shared between threads. The row entry's place goes to rowPlace.
EM_JS(uint32_t, ravlo_install_code_module, (const uint8_t* bytes, size_t size, uint32_t* rowPlace),
      {
        var free = Module.ravloFreePlaces || (Module.ravloFreePlaces = []);
        function place(f) {
          var at = free.length > 0 ? free.pop() : wasmTable.grow(1);
          wasmTable.set(at, f);
          return at;
        }
        try {
          var code = new Uint8Array(wasmMemory.buffer, bytes, size).slice();
          var imports = {env : {memory : wasmMemory, table : wasmTable}};
          var exports = new WebAssembly.Instance(new WebAssembly.Module(code), imports).exports;
          new Uint32Array(wasmMemory.buffer, rowPlace, 1)[0] = exports.row ? place(exports.row) : 0;
          return place(exports.entry);
        } catch (error) {
          return 0;
        }
      });

EM_JS(void, ravlo_release_code_module, (uint32_t at), {
  wasmTable.set(at, null);
  (Module.ravloFreePlaces || (Module.ravloFreePlaces = [])).push(at);
});

uint32_t PlatformInstallCodeModule(const uint8_t* bytes, size_t size, uint32_t* row) {
  *row = 0;
  if (PlatformMachineCodeSwitchedOff()) return 0;
  return ravlo_install_code_module(bytes, size, row);
}

void PlatformReleaseCodeModule(uint32_t place) { ravlo_release_code_module(place); }
