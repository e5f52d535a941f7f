// The script-name display: a click lists the color, waveform and move scripts in use in the bottom
// left corner for 150 frames, and the last of those frames burns the list into the picture.
#include <cstdio>
#include <cstring>

#include "library/script_library.h"
#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "text/overlays.h"
#include "text/text_state.h"

namespace {

// A script's name less its extension (its last four characters); a shorter name stays whole and
// no name (before the first pick) shows the label alone. The count is kept within the line.
int ShownLength(const char* name) {
  if (name == nullptr) return 0;
  size_t length = 0;
  while (length < kScriptNameLineCapacity && name[length] != 0) ++length;
  if (length == kScriptNameLineCapacity) return kScriptNameLineCapacity;  // cut by the line anyway
  return length < 4 ? static_cast<int>(length) : static_cast<int>(length - 4);
}

// One line "label name", formed in the line buffer and cut to it when the name is too long.
void DrawNameLine(int32_t y, const char* format, const char* name) {
  char line[kScriptNameLineCapacity];
  std::snprintf(line, sizeof line, format, ShownLength(name), name != nullptr ? name : "");
  DrawSurfaceText(kScriptNamesSlot, 5, y, line, kTextAlignLeft);
}

// The heading and three lines, placed from the bottom of the picture up.
void DrawNamesText() {
  const FrameGeometry& g = frameGeometry;
  const int32_t u = g.visibleHeight / 8;
  SetSurfaceFont(kScriptNamesSlot, kOverlayFace, u * 9 / 10, kOverlayWeight);
  DrawSurfaceText(kScriptNamesSlot, 5, g.visibleHeight - 4 * u - 10,
                  "Current Scripts:", kTextAlignLeft);
  DrawNameLine(g.visibleHeight - 3 * u - 8, "Color: %.*s", DisplayName(ScriptKind::Color));
  DrawNameLine(g.visibleHeight - 2 * u - 6, "Wave: %.*s", DisplayName(ScriptKind::Waveform));
  DrawNameLine(g.visibleHeight - u - 4, "Move: %.*s", DisplayName(ScriptKind::Move));
  CaptureTextMask(kScriptNamesSlot);
}

}  // namespace

// A click during a display cuts it short (one more frame, then the burn-in); otherwise it starts
// a display of the full length.
void ToggleScriptNames() {
  int32_t& countdown = textState.scriptNamesCountdown;
  countdown = countdown > 1 ? 1 : kScriptNamesFrames;
}

void DrawScriptNames() {
  int32_t& countdown = textState.scriptNamesCountdown;
  if (countdown == 0) return;
  const FrameGeometry& g = frameGeometry;
  if (PrepareTextSurface(g.width, g.height, kScriptNamesSlot)) DrawNamesText();
  StampMaskToFrame(kScriptNamesSlot, g.frame, g.width, g.height, g.pitch, g.topRows,
                   currentPalette.entries[255]);
  countdown -= 1;
  if (countdown != 0) return;
  const IntensityBuffers& b = intensityBuffers;
  StampMaskToIntensity(kScriptNamesSlot, b.front, b.bufferWidth, b.bufferHeight, 255);
  InvalidateTextSurface(kScriptNamesSlot);
}
