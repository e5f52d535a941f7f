// POSIX side of the memory for machine code: anonymous mappings, writable first, then executable.
#include <sys/mman.h>

#include "platform/platform.h"

void* PlatformAllocateCode(size_t size) {
  if (size == 0) return nullptr;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

bool PlatformSealCode(void* memory, size_t size) {
  return memory != nullptr && mprotect(memory, size, PROT_READ | PROT_EXEC) == 0;
}

void PlatformFreeCode(void* memory, size_t size) {
  if (memory != nullptr) munmap(memory, size);
}
