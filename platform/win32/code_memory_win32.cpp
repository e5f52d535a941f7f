// Win32 side of the memory for machine code: committed pages, writable first, then executable; the
// instruction cache is flushed once the code is in place.
#include <windows.h>

#include "platform/platform.h"

void* PlatformAllocateCode(size_t size) {
  if (size == 0) return nullptr;
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

bool PlatformSealCode(void* memory, size_t size) {
  if (memory == nullptr) return false;
  DWORD previous = 0;
  if (!VirtualProtect(memory, size, PAGE_EXECUTE_READ, &previous)) return false;
  FlushInstructionCache(GetCurrentProcess(), memory, size);
  return true;
}

void PlatformFreeCode(void* memory, size_t) {
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}
