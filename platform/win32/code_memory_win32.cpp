// Win32 side of the memory for machine code: committed pages, writable first, then executable (the
// code) and read-only (its data); the instruction cache is flushed once the code is in place.
//
// Windows reserves address space in granules of 64 KiB, so memory of its own for each script
// would spend a granule on a few KiB of code: a library of a thousand move scripts would take 64 MB
// of a 32-bit host's address space. The code of many scripts therefore shares regions that are
// reserved once and committed a page at a time. Each script's code and numbers keep whole pages of
// their own, the unit of protection, so that sealing or freeing one never touches another's code
// while it may run. Code is compiled on the module's own thread only, like everything that changes
// the module's state, so the regions need no lock.
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

// A region: 1 MiB of address space, 256 pages. Code larger than a region gets a reservation of its
// own, as does code beyond the last region (64 MiB of code, far more than any library needs).
constexpr size_t kRegionBytes = size_t{1} << 20;
constexpr int32_t kRegionPages = static_cast<int32_t>(kRegionBytes / kCodePageBytes);
constexpr int32_t kMaxRegions = 64;

struct CodeRegion {
  char* base;  // null: no reservation
  int32_t usedPages;
  uint32_t used[kRegionPages / 32];  // one bit a page
};

struct CodeRegions {
  CodeRegion regions[kMaxRegions];
};
CodeRegions codeRegions;

bool PageUsed(const CodeRegion& r, int32_t page) { return (r.used[page / 32] >> (page % 32)) & 1; }

void MarkPages(CodeRegion& r, int32_t first, int32_t count, bool used) {
  for (int32_t page = first; page < first + count; ++page) {
    const uint32_t bit = 1u << (page % 32);
    r.used[page / 32] = used ? (r.used[page / 32] | bit) : (r.used[page / 32] & ~bit);
  }
  r.usedPages += used ? count : -count;
}

// The first page of a run of count free pages in the region, or -1.
int32_t FreeRun(const CodeRegion& r, int32_t count) {
  int32_t run = 0;
  for (int32_t page = 0; page < kRegionPages; ++page) {
    run = PageUsed(r, page) ? 0 : run + 1;
    if (run == count) return page - count + 1;
  }
  return -1;
}

// Commits count pages of the region from first on, writable.
void* CommitPages(CodeRegion& r, int32_t first, int32_t count) {
  char* at = r.base + static_cast<size_t>(first) * kCodePageBytes;
  const size_t bytes = static_cast<size_t>(count) * kCodePageBytes;
  if (VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) return nullptr;
  MarkPages(r, first, count, true);
  return at;
}

// Pages from a region that has room, reserving a new one when none has.
void* RegionPages(int32_t count) {
  CodeRegion* empty = nullptr;
  for (CodeRegion& r : codeRegions.regions) {
    if (r.base == nullptr) {
      if (empty == nullptr) empty = &r;
      continue;
    }
    const int32_t first = FreeRun(r, count);
    if (first >= 0) return CommitPages(r, first, count);
  }
  if (empty == nullptr) return nullptr;
  empty->base = static_cast<char*>(VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE, PAGE_NOACCESS));
  if (empty->base == nullptr) return nullptr;
  return CommitPages(*empty, 0, count);
}

CodeRegion* RegionOf(const void* memory) {
  const char* at = static_cast<const char*>(memory);
  for (CodeRegion& r : codeRegions.regions)
    if (r.base != nullptr && at >= r.base && at < r.base + kRegionBytes) return &r;
  return nullptr;
}

int32_t PagesFor(size_t size) {
  return static_cast<int32_t>((size + kCodePageBytes - 1) / kCodePageBytes);
}

}  // namespace

void* PlatformAllocateCode(size_t size) {
  if (size == 0 || PlatformMachineCodeSwitchedOff()) return nullptr;
  if (size <= kRegionBytes) {
    if (void* pages = RegionPages(PagesFor(size))) return pages;
  }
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

// A region's pages are decommitted, and the region given back once none of it is in use.
void PlatformFreeCode(void* memory, size_t size) {
  if (memory == nullptr) return;
  CodeRegion* r = RegionOf(memory);
  if (r == nullptr) {
    VirtualFree(memory, 0, MEM_RELEASE);
    return;
  }
  const int32_t first = static_cast<int32_t>((static_cast<char*>(memory) - r->base) /
                                             static_cast<ptrdiff_t>(kCodePageBytes));
  const int32_t count = PagesFor(size);
  VirtualFree(memory, static_cast<size_t>(count) * kCodePageBytes, MEM_DECOMMIT);
  MarkPages(*r, first, count, false);
  if (r->usedPages != 0) return;
  VirtualFree(r->base, 0, MEM_RELEASE);
  *r = CodeRegion{};
}
