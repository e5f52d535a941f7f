// Memory for machine code: sealed code runs, and sealed memory can no longer be written.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
// mov eax, 42; ret
const unsigned char kReturn42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};

TEST(CodeMemory, SealedCodeRunsAndCannotBeWritten) {
  const size_t size = sizeof kReturn42;
  void* memory = PlatformAllocateCode(size);
  ASSERT_NE(memory, nullptr);
  std::memcpy(memory, kReturn42, size);
  ASSERT_TRUE(PlatformSealCode(memory, size));
  EXPECT_EQ(reinterpret_cast<int (*)()>(memory)(), 42);
  EXPECT_DEATH(static_cast<volatile unsigned char*>(memory)[0] = 0xC3, "");
  PlatformFreeCode(memory, size);
}
#endif

TEST(CodeMemory, NothingAskedNothingGiven) {
  EXPECT_EQ(PlatformAllocateCode(0), nullptr);
  EXPECT_FALSE(PlatformSealCode(nullptr, 16));
  PlatformFreeCode(nullptr, 16);
}

}  // namespace
