// Web side of the memory for machine code: none. WebAssembly cannot run code it writes into its
// own memory, so scripts there are always evaluated by the tree walk.
#include "platform/platform.h"

void* PlatformAllocateCode(size_t) { return nullptr; }

bool PlatformSealCode(void*, size_t) { return false; }

void PlatformFreeCode(void*, size_t) {}
