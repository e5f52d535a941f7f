// The tick with its virtual clock, and the warning notice and error stream with their handlers.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

TEST(PlatformClock, VirtualClockMovesOnlyWhenToldAndWraps) {
  PlatformUseVirtualClock(0xFFFFFF00u);
  EXPECT_TRUE(PlatformVirtualClockActive());
  EXPECT_EQ(PlatformTick(), 0xFFFFFF00u);
  EXPECT_EQ(PlatformTick(), 0xFFFFFF00u);
  // The tick is 32 bits wide: 0xFFFFFF00 + 0x200 is 0x100000100, and dropping the carry leaves
  // 0x100.
  PlatformAdvanceVirtualTick(0x200);
  EXPECT_EQ(PlatformTick(), 0x100u);
  PlatformSetVirtualTick(42);
  EXPECT_EQ(PlatformTick(), 42u);
  PlatformUseRealClock();
  EXPECT_FALSE(PlatformVirtualClockActive());
  const uint32_t first = PlatformTick();
  // Subtracting unsigned and reading the result as signed keeps the comparison right even if the
  // tick wraps between the two calls; an earlier first gives zero or a negative number.
  EXPECT_LE(static_cast<int32_t>(first - PlatformTick()), 0);  // monotonic
}

struct Captured {
  std::string title;
  std::string text;
};

void CaptureWarning(const char* title, const char* text, void* context) {
  auto* captured = static_cast<Captured*>(context);
  captured->title = title;
  captured->text = text;
}

// Appends, so successive echoes add up, whereas CaptureWarning keeps only the latest notice.
void CaptureEcho(const char* text, void* context) { *static_cast<std::string*>(context) += text; }

TEST(PlatformNotice, GoesToTheErrorStreamUnlessAHandlerTakesIt) {
  testing::internal::CaptureStderr();
  PlatformShowWarning("Rembic Runtime Error", "Division by zero");
  PlatformEcho("3.5\n");
  // The notice puts a line end after title and text; the echo adds none, so its line end comes
  // from the caller.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Rembic Runtime Error\nDivision by zero\n3.5\n");

  Captured captured;
  std::string echoed;
  PlatformSetWarningHandler(CaptureWarning, &captured);
  PlatformSetEchoHandler(CaptureEcho, &echoed);
  testing::internal::CaptureStderr();
  PlatformShowWarning("Rembic Compile Error", "Unexpected end of file");
  PlatformEcho("1");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(captured.title, "Rembic Compile Error");
  EXPECT_EQ(captured.text, "Unexpected end of file");
  EXPECT_EQ(echoed, "1");
  // Both contexts point at locals of this test, so the handlers must be cleared before it returns.
  PlatformSetWarningHandler(nullptr, nullptr);
  PlatformSetEchoHandler(nullptr, nullptr);
}

}  // namespace
