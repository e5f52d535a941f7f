// The test variant of the Windows module: the shipped module plus these exports, through which the
// test host gives the module its clock and catches the warning notices instead of message boxes.
#include "module/module_record.h"
#include "platform/platform.h"

#define RAVLO_TEST_EXPORT extern "C" __declspec(dllexport)

RAVLO_TEST_EXPORT void RAVLO_CDECL RavloTestUseHostClock(uint32_t tick) {
  PlatformUseVirtualClock(tick);
}

RAVLO_TEST_EXPORT void RAVLO_CDECL RavloTestSetTick(uint32_t tick) { PlatformSetVirtualTick(tick); }

RAVLO_TEST_EXPORT void RAVLO_CDECL RavloTestCatchWarnings(WarningHandler handler, void* context) {
  PlatformSetWarningHandler(handler, context);
}
