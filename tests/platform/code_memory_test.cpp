// Memory for machine code: sealed code runs, sealed memory can no longer be written, and the data
// after the code can be read but not run.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
// mov eax, 42; ret
const unsigned char kReturn42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};

TEST(CodeMemory, SealedCodeRunsAndCannotBeWritten) {
  const size_t size = kCodePageBytes + sizeof kReturn42;
  auto* memory = static_cast<unsigned char*>(PlatformAllocateCode(size));
  ASSERT_NE(memory, nullptr);
  std::memcpy(memory, kReturn42, sizeof kReturn42);
  std::memcpy(memory + kCodePageBytes, kReturn42, sizeof kReturn42);
  ASSERT_TRUE(PlatformSealCode(memory, size, kCodePageBytes));
  EXPECT_EQ(reinterpret_cast<int (*)()>(memory)(), 42);
  EXPECT_EQ(memory[kCodePageBytes + 1], 0x2A);
  EXPECT_DEATH(static_cast<volatile unsigned char*>(memory)[0] = 0xC3, "");
  EXPECT_DEATH(static_cast<volatile unsigned char*>(memory)[kCodePageBytes] = 0xC3, "");
  EXPECT_DEATH(reinterpret_cast<int (*)()>(memory + kCodePageBytes)(), "");
  PlatformFreeCode(memory, size);
}

// The code's part must be whole pages.
TEST(CodeMemory, SealingPartOfAPageFails) {
  void* memory = PlatformAllocateCode(2 * kCodePageBytes);
  ASSERT_NE(memory, nullptr);
  EXPECT_FALSE(PlatformSealCode(memory, 2 * kCodePageBytes, 100));
  EXPECT_FALSE(PlatformSealCode(memory, kCodePageBytes, 2 * kCodePageBytes));
  PlatformFreeCode(memory, 2 * kCodePageBytes);
}
#endif

TEST(CodeMemory, NothingAskedNothingGiven) {
  EXPECT_EQ(PlatformAllocateCode(0), nullptr);
  EXPECT_FALSE(PlatformSealCode(nullptr, 16, 0));
  PlatformFreeCode(nullptr, 16);
}

}  // namespace
