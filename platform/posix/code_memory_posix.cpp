// POSIX side of the memory for machine code: anonymous mappings, writable first, then executable
// (the code) and read-only (its data).
#include <sys/mman.h>

#include "platform/platform.h"

void* PlatformAllocateCode(size_t size) {
  if (size == 0 || PlatformMachineCodeSwitchedOff()) return nullptr;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

bool PlatformSealCode(void* memory, size_t size, size_t codeBytes) {
  if (memory == nullptr || codeBytes > size || codeBytes % kCodePageBytes != 0) return false;
  char* data = static_cast<char*>(memory) + codeBytes;
  if (size > codeBytes && mprotect(data, size - codeBytes, PROT_READ) != 0) return false;
  return mprotect(memory, codeBytes, PROT_READ | PROT_EXEC) == 0;
}

void PlatformFreeCode(void* memory, size_t size) {
  if (memory != nullptr) munmap(memory, size);
}
