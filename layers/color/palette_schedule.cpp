// The palette schedule: one color script holds for a jittered hold time, then the next one fades
// in over a jittered fade time, the two palettes blended entry by entry into the output palette.
#include "layers/color/palette_schedule.h"

#include "layers/color/color_script.h"
#include "library/script_library.h"
#include "module/intensity_buffers.h"
#include "module/random.h"
#include "module/settings.h"
#include "platform/platform.h"

ColorState colorState{};

namespace {

// Blue, green and red byte by byte; the top byte of every output entry stays 0.
void BlendPalettes(const Palette& outgoing, const Palette& incoming, int32_t t, Palette& output) {
  for (int i = 0; i < 256; ++i) {
    uint32_t entry = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t o = (outgoing.entries[i] >> shift) & 0xFF;
      const uint32_t n = (incoming.entries[i] >> shift) & 0xFF;
      entry |= ((o * static_cast<uint32_t>(256 - t) + n * static_cast<uint32_t>(t)) >> 8) << shift;
    }
    output.entries[i] = entry;
  }
}

// The first frame: take a script into use and start its hold. Returns false while the library
// has no color script; the output palette then keeps what it holds (black at load) and the next
// frame tries again.
bool StartFirstHold(uint32_t now) {
  PaletteSchedule& p = colorState.schedule;
  p.current = PickScript(ScriptKind::Color);
  if (p.current == nullptr) return false;
  BindColorScript(p.current);
  SetDisplayName(ScriptKind::Color, p.current->name);
  p.fading = 0;
  p.phaseStart = now;
  p.phaseEnd = p.phaseStart + static_cast<uint32_t>(JitteredDuration(settings.colorHold));
  return true;
}

// The phase boundary moves to "now", so a late frame lengthens the phase that ends rather than
// shortening the next.
void ChangePhase(uint32_t now) {
  PaletteSchedule& p = colorState.schedule;
  p.phaseStart = now;
  p.fading = p.fading ? 0 : 1;
  if (p.fading == 1) {
    p.next = PickScript(ScriptKind::Color);
    if (p.next == nullptr) {
      // No script to fade to: the current one simply holds again.
      p.fading = 0;
      p.phaseEnd = p.phaseStart + static_cast<uint32_t>(JitteredDuration(settings.colorHold));
      return;
    }
    BindColorScript(p.next);
    p.phaseEnd = p.phaseStart + static_cast<uint32_t>(JitteredDuration(settings.colorFade));
  } else {
    p.current = p.next;
    SetDisplayName(ScriptKind::Color, p.current->name);
    p.phaseEnd = p.phaseStart + static_cast<uint32_t>(JitteredDuration(settings.colorHold));
  }
}

}  // namespace

void AdvancePaletteSchedule() {
  PaletteSchedule& p = colorState.schedule;
  int forced = 0;
  const uint32_t now = PlatformTick();
  if (p.current == nullptr) {
    if (!StartFirstHold(now)) return;
    forced = 1;
  }
  // A kind a host holds finishes its fade and then keeps its script.
  const bool held = hostChoice.held[static_cast<int>(ScriptKind::Color)] && !p.fading;
  if (TickReached(now, p.phaseEnd) && !held) {
    ChangePhase(now);
    forced = 1;
  }
  if (p.fading == 1) {
    ComputePalette(p.current, &colorState.outgoing, forced);
    ComputePalette(p.next, &colorState.incoming, forced);
    BlendPalettes(colorState.outgoing, colorState.incoming, FadeWeight(p, now), currentPalette);
  } else {
    ComputePalette(p.current, &currentPalette, forced);
  }
}

void ResetColorState() {
  colorState = ColorState{};
  ResetColorStandIns();
  SetDisplayName(ScriptKind::Color, nullptr);
}
