// The test variant of the Windows module: the shipped module plus these exports, through which the
// test host gives the module its clock, catches the warning notices instead of message boxes, and
// times and hashes whole move-map fills.
#include "module/module_record.h"
#include "module/worker_pool.h"
#include "platform/platform.h"
#include "tests/win32/map_fills.h"

#define RAVLO_TEST_EXPORT extern "C" __declspec(dllexport)

RAVLO_TEST_EXPORT void RAVLO_CDECL RavloTestUseHostClock(uint32_t tick) {
  PlatformUseVirtualClock(tick);
}

RAVLO_TEST_EXPORT void RAVLO_CDECL RavloTestSetTick(uint32_t tick) { PlatformSetVirtualTick(tick); }

RAVLO_TEST_EXPORT void RAVLO_CDECL RavloTestCatchWarnings(WarningHandler handler, void* context) {
  PlatformSetWarningHandler(handler, context);
}

// The whole-map fills of the timing run (map_fills.h).
RAVLO_TEST_EXPORT int32_t RAVLO_CDECL RavloTestMoveScriptCount() {
  return LibraryMoveScriptCount();
}

RAVLO_TEST_EXPORT int32_t RAVLO_CDECL RavloTestFillMoveMap(int32_t index) {
  return FillLibraryMoveMap(index);
}

RAVLO_TEST_EXPORT uint64_t RAVLO_CDECL RavloTestHashMoveMap() { return HashBackMoveMap(); }

RAVLO_TEST_EXPORT void RAVLO_CDECL RavloTestLimitWorkers(int32_t threads) {
  SetWorkerPoolLimit(threads);
}
