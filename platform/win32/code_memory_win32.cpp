// Win32 side of the memory for machine code: committed pages, writable first, then executable (the
// code) and read-only (its data); the instruction cache is flushed once the code is in place.
#include <windows.h>

#include "platform/platform.h"

void* PlatformAllocateCode(size_t size) {
  if (size == 0 || PlatformMachineCodeSwitchedOff()) return nullptr;
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

bool PlatformSealCode(void* memory, size_t size, size_t codeBytes) {
  if (memory == nullptr || codeBytes > size || codeBytes % kCodePageBytes != 0) return false;
  DWORD previous = 0;
  char* data = static_cast<char*>(memory) + codeBytes;
  if (size > codeBytes && !VirtualProtect(data, size - codeBytes, PAGE_READONLY, &previous))
    return false;
  if (!VirtualProtect(memory, codeBytes, PAGE_EXECUTE_READ, &previous)) return false;
  FlushInstructionCache(GetCurrentProcess(), memory, codeBytes);
  return true;
}

void PlatformFreeCode(void* memory, size_t) {
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}
