// No frame after the first allocates: the shipped library rotates every kind of script every second
// or so over 2,000 frames (binding each script again each time it comes back), particles start on
// every frame, and a counting allocator sees every malloc, calloc and realloc of the program,
// operator new included. The text overlays are off: rasterising a title or the script names is
// the platform's font engine's business and happens only on a title or a click.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/flash_guard.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "tests/support/fast_rotation.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

// Under AddressSanitizer (the sanitizer run of the suite) the sanitizer owns malloc and its kin;
// replacing them would hand its blocks to the C library's free. The test is skipped there.
#if defined(__SANITIZE_ADDRESS__)
#define RAVLO_ALLOCATOR_REPLACED 0
#else
#define RAVLO_ALLOCATOR_REPLACED 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void Count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if RAVLO_ALLOCATOR_REPLACED
extern "C" void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
  Count();
  return __libc_realloc(block, size);
}
extern "C" void free(void* block) { __libc_free(block); }
#endif

namespace {

const char kFastRotation[] = RAVLO_FAST_ROTATION_SETTINGS
    "Particle Chance per Frame (0-100)=100\n"
    "Show Titles (True-False)=False\n";

extern "C" ModuleRecord* QueryModule();

TEST(FrameAllocation, NoFrameAfterTheFirstAllocates) {
  if (!RAVLO_ALLOCATOR_REPLACED) GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
  char folder[] = "/tmp/ravlo-allocation.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string settings = std::string(folder) + "/ravlo.ini";
  FILE* f = std::fopen(settings.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(kFastRotation, f);
  std::fclose(f);
  ASSERT_EQ(chdir(RAVLO_SOURCE_DIR), 0);
  ResetModuleState();
  PlatformUseVirtualClock(1000);
  ModuleRecord* record = QueryModule();
  record->StartModule();
  record->ReadSettings(settings.c_str());
  std::vector<uint32_t> frame(160 * 120);
  AudioFrame audio{};
  long perFrame[2000] = {};
  for (int k = 0; k < 2000; ++k) {
    for (int i = 0; i < 512; ++i) {
      audio.leftWave[i] = static_cast<int8_t>((i * 5 + k * 9) % 256 - 128);
      audio.rightWave[i] = static_cast<int8_t>((i * 3 + k * 4) % 200 - 100);
    }
    for (int i = 0; i < 256; ++i)
      audio.leftSpectrum[i] = audio.rightSpectrum[i] = static_cast<int8_t>((i + k) % 128);
    PlatformSetVirtualTick(1000 + 20 * static_cast<uint32_t>(k));
    const long before = allocations.load();
    counting = k > 0;
    record->RenderFrame(frame.data(), 160, 120, 160, &audio);
    counting = false;
    perFrame[k] = allocations.load() - before;
  }
  long total = 0, first = -1;
  for (int k = 1; k < 2000; ++k) {
    total += perFrame[k];
    if (perFrame[k] != 0 && first < 0) first = k;
  }
  EXPECT_EQ(total, 0) << "the first frame that allocated: " << first;
  record->StopModule();
  ResetModuleState();
  std::remove(settings.c_str());
  rmdir(folder);
}

// The live hosts' flash guard allocates only when the frame size changes: not on frames it passes,
// nor on the frames of a strobe that it softens (where it keeps the shown frame and blends).
TEST(FrameAllocation, TheFlashGuardAllocatesOnlyForANewSize) {
  if (!RAVLO_ALLOCATOR_REPLACED) GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
  FlashGuard guard;
  std::vector<uint32_t> frame(320 * 240);
  long perFrame = 0;
  for (int k = 0; k < 300; ++k) {
    const bool strobe = k >= 150;
    for (size_t i = 0; i < frame.size(); ++i)
      frame[i] = strobe ? (k % 2 == 0 ? 0xFFFFFFu : 0u) : static_cast<uint32_t>((i * 7 + k) % 200);
    const long before = allocations.load();
    counting = k > 0;
    GuardFlashFrame(&guard, frame.data(), 320, 240, 320, k / 30.0);
    counting = false;
    perFrame += allocations.load() - before;
  }
  EXPECT_GT(guard.softened, 50);
  EXPECT_EQ(perFrame, 0);
}

}  // namespace
