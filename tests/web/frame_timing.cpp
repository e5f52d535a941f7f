/*
 * Renders a fixed series of frames on the virtual clock and adds up only the time spent inside
 * RenderFrame; setting the tick and making the audio stay outside the measured span.
 */
#include "tests/web/frame_timing.h"

#include <chrono>
#include <vector>

#include "platform/platform.h"
#include "script/script_state.h"
#include "tests/win32/frame_run.h"

double TimeFrames(int32_t width, int32_t height, int32_t frames, const char* settingsPath,
                  bool walkOnly) {
  if (width < 1 || height < 1 || frames < 1 || !WriteTextFile(settingsPath, kSameResultSettings))
    return -1;
  ModuleRecord* record = QueryModule();
  PlatformUseVirtualClock(0);
  record->StartModule();
  scriptState.interpretOnly = walkOnly ? 1 : 0;
  record->ReadSettings(settingsPath);
  record->SetHostQuery(nullptr);
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  AudioFrame audio;
  std::chrono::steady_clock::duration spent{};
  for (int32_t k = 0; k < frames; ++k) {
    // Multiplying in 64 bits before dividing keeps rounding from piling up: k = 1, 2, 3 give 16,
    // 33 and 50 ms, and k = 60 gives exactly 1000.
    PlatformSetVirtualTick(static_cast<uint32_t>(static_cast<int64_t>(k) * 1000 / 60));
    FillTestAudio(k, &audio);
    const auto before = std::chrono::steady_clock::now();
    record->RenderFrame(frame.data(), width, height, width, &audio);
    spent += std::chrono::steady_clock::now() - before;
  }
  return std::chrono::duration<double, std::milli>(spent).count();
}
