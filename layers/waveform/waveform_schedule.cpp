// The waveform schedule: one current script held for a jittered time, then replaced by a newly
// picked one over a jittered fade in which the two scripts' paths morph point by point.
#include "layers/waveform/waveform_schedule.h"

#include "layers/waveform/primitives.h"
#include "layers/waveform/waveform_morph.h"
#include "layers/waveform/waveform_script.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/random.h"
#include "module/settings.h"
#include "platform/platform.h"

WaveformSchedule waveformSchedule{};

namespace {

void BeginHold(WaveformSchedule& s, uint32_t now) {
  s.fading = 0;
  s.phaseStart = now;
  s.phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.waveHold));
}

// The first frame: pick, bind and hold. Without a script nothing happens, and the pick is tried
// again on the next frame.
bool StartFirstScript(WaveformSchedule& s, uint32_t now) {
  s.current = PickScript(ScriptKind::Waveform);
  if (s.current == nullptr) return false;
  BindWaveformScript(s.current);
  SetDisplayName(ScriptKind::Waveform, s.current->name);
  BeginHold(s, now);
  return true;
}

// When a phase has ended: a hold turns into a fade toward a new pick, a fade into a hold of the
// script it brought in. When the pick yields nothing the current script is simply held again.
void ChangePhase(WaveformSchedule& s, uint32_t now) {
  if (s.fading) {
    s.current = s.next;
    SetDisplayName(ScriptKind::Waveform, s.current->name);
    BeginHold(s, now);
    return;
  }
  Script* next = PickScript(ScriptKind::Waveform);
  if (next == nullptr) {
    BeginHold(s, now);
    return;
  }
  s.next = next;
  BindWaveformScript(next);
  s.fading = 1;
  s.phaseStart = now;
  s.phaseEnd = now + static_cast<uint32_t>(JitteredDuration(settings.waveFade));
}

void DrawFadeFrame(const WaveformSchedule& s, uint32_t now, int32_t width, int32_t height) {
  const int32_t w = FadeWeight(s, now);
  ClearPointStore();
  RunWaveformScript(s.current, width, height, kWaveStoreOutgoing);
  RunWaveformScript(s.next, width, height, kWaveStoreIncoming);
  const WaveformBinding& from = ScriptWaveformBinding(s.current);
  const WaveformBinding& to = ScriptWaveformBinding(s.next);
  MorphWaveforms(from.paths, to.paths, from.noLines, to.noLines, 256 - w, w);
}

}  // namespace

void StepWaveforms() {
  WaveformSchedule& s = waveformSchedule;
  const uint32_t now = PlatformTick();
  if (s.current == nullptr && !StartFirstScript(s, now)) return;
  // A kind a host holds finishes its fade and then keeps its script.
  const bool held = hostChoice.held[static_cast<int>(ScriptKind::Waveform)] && !s.fading;
  if (TickReached(now, s.phaseEnd) && !held) ChangePhase(s, now);
  const int32_t width = frameGeometry.width;
  const int32_t height = frameGeometry.visibleHeight;
  if (s.fading)
    DrawFadeFrame(s, now, width, height);
  else
    RunWaveformScript(s.current, width, height, kWaveDraw);
}

void ResetWaveformState() {
  waveformSchedule = WaveformSchedule{};
  SetDisplayName(ScriptKind::Waveform, nullptr);
  ClearPointStore();
}
