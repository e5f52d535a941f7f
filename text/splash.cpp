// The start-up splash: while no move map is ready, the picture is cleared and the product name and
// the credit line are burnt into its middle.
#include <cstring>

#include "module/clear_bytes.h"
#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "text/overlays.h"
#include "text/text_state.h"

namespace {

constexpr const char* kSplashName = "Ravlo";

// The name above the middle of the picture, the credit line from the middle down, both centred.
void DrawSplashText() {
  const FrameGeometry& g = frameGeometry;
  const int32_t u = g.visibleHeight / 8;
  SetSurfaceFont(kSplashSlot, kOverlayFace, u * 15 / 10, kOverlayWeight);
  DrawSurfaceText(kSplashSlot, g.width / 2, g.visibleHeight / 2 - 2 * u, kSplashName,
                  kTextAlignCentre);
  SetSurfaceFont(kSplashSlot, kOverlayFace, u * 9 / 10, kOverlayWeight);
  DrawSurfaceText(kSplashSlot, g.width / 2, g.visibleHeight / 2, kSplashCredit, kTextAlignCentre);
  CaptureTextMask(kSplashSlot);
}

}  // namespace

// The slot is never invalidated: its text is drawn once per frame size and stamped every call.
void DrawSplash() {
  const FrameGeometry& g = frameGeometry;
  const IntensityBuffers& b = intensityBuffers;
  if (b.front == nullptr) return;
  ClearBytes(b.front, static_cast<size_t>(b.bufferWidth) * static_cast<size_t>(b.bufferHeight));
  if (PrepareTextSurface(g.width, g.height, kSplashSlot)) DrawSplashText();
  StampMaskToIntensity(kSplashSlot, b.front, b.bufferWidth, b.bufferHeight, 255);
}
