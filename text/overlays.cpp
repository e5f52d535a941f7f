// Placeholder until the text overlays land.
#include "text/overlays.h"

namespace {
struct OverlayState {
  HostQuery* hostQuery = nullptr;
  int32_t scriptNamesCountdown = 0;
};
OverlayState overlayState;
}  // namespace

void DrawSplash() {}
void DrawSongTitle() {}
void DrawScriptNames() {}
void StoreHostQuery(HostQuery* query) { overlayState.hostQuery = query; }
void ToggleScriptNames() {
  // A count of 0 or 1 becomes 150 and a higher one drops to 1, so repeated calls give 150, 1, 150.
  overlayState.scriptNamesCountdown = overlayState.scriptNamesCountdown > 1 ? 1 : 150;
}
// Also forgets the host's query pointer, without releasing the object.
void ResetTextState() { overlayState = OverlayState{}; }
