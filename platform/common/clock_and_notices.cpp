// The parts of the platform layer that both sides share: the virtual clock and the handlers that a
// host or a test can install for notices and for the error stream.
#include "platform/platform.h"

uint32_t PlatformRealTick();  // each side's own clock

namespace {
struct PlatformCommonState {
  bool virtualClock = false;
  uint32_t virtualTick = 0;
  WarningHandler warningHandler = nullptr;
  void* warningContext = nullptr;
  EchoHandler echoHandler = nullptr;
  void* echoContext = nullptr;
};
PlatformCommonState platformCommon;
}  // namespace

uint32_t PlatformTick() {
  return platformCommon.virtualClock ? platformCommon.virtualTick : PlatformRealTick();
}

void PlatformUseVirtualClock(uint32_t startTick) {
  platformCommon.virtualClock = true;
  platformCommon.virtualTick = startTick;
}

void PlatformSetVirtualTick(uint32_t tick) { platformCommon.virtualTick = tick; }

void PlatformAdvanceVirtualTick(uint32_t milliseconds) {
  platformCommon.virtualTick += milliseconds;
}

void PlatformUseRealClock() { platformCommon.virtualClock = false; }

bool PlatformVirtualClockActive() { return platformCommon.virtualClock; }

void PlatformShowWarning(const char* title, const char* text) {
  if (platformCommon.warningHandler != nullptr) {
    platformCommon.warningHandler(title, text, platformCommon.warningContext);
    return;
  }
  PlatformDefaultWarning(title, text);
}

void PlatformSetWarningHandler(WarningHandler handler, void* context) {
  platformCommon.warningHandler = handler;
  platformCommon.warningContext = context;
}

void PlatformEchoDefault(const char* text);  // each side's own error stream

void PlatformEcho(const char* text) {
  if (platformCommon.echoHandler != nullptr) {
    platformCommon.echoHandler(text, platformCommon.echoContext);
    return;
  }
  PlatformEchoDefault(text);
}

void PlatformSetEchoHandler(EchoHandler handler, void* context) {
  platformCommon.echoHandler = handler;
  platformCommon.echoContext = context;
}
