// The move step of a frame: the move schedule (splash, fade, hold) and the picture moved through
// the front move map, or through a crossfade of both maps.
#include "layers/move/move_schedule.h"

#include <cstdlib>

#include "layers/move/decay_table.h"
#include "layers/move/move_resample.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/random.h"
#include "module/settings.h"
#include "platform/platform.h"
#include "text/overlays.h"

namespace {

// The first map of a picture size is held this long (ms) after the size was set, with the splash
// up.
constexpr int32_t kFirstHold = 1500;

// A new picture size: both maps are fresh, the splash comes back with a fresh script.
void RestartSchedule(uint32_t now) {
  MoveSchedule& s = moveState.schedule;
  PickMoveScript();
  moveState.maps.build.rowsDone = 0;
  s.ready = 0;
  s.budget = kSplashBudget;
  s.fading = 0;
  s.holdEnd = now + kFirstHold;
  s.fadeLength = 0;
}

// The share of the outgoing map, from 255 at the start of the fade down to 0 at its end. The
// product is formed in 64 bits: a clock set back far would otherwise overflow it.
void UpdateFadeWeight(uint32_t now) {
  MoveSchedule& s = moveState.schedule;
  if (TickReached(now, s.fadeEnd) || s.fadeLength <= 0) {
    s.fading = 0;
    return;
  }
  const int64_t remaining = TickDifference(s.fadeEnd, now);
  int64_t weight = remaining * 256 / s.fadeLength;
  if (weight > 255) weight = 255;
  s.weight = static_cast<int32_t>(weight);
  if (s.weight <= 0) s.fading = 0;
}

// The fade is over: the incoming map takes over and the next script's map starts filling. The
// hold's random value is drawn before the fade's.
void FinishFade(uint32_t now) {
  MoveSchedule& s = moveState.schedule;
  SwapMoveMaps();
  PickMoveScript();
  s.budget = kHoldBudget;
  moveState.maps.build.rowsDone = 0;
  s.holdEnd = now + static_cast<uint32_t>(JitteredDuration(settings.moveHold));
  s.fadeLength = JitteredDuration(settings.moveFade);
}

bool PictureMatchesMaps() {
  const IntensityBuffers& b = intensityBuffers;
  const MoveMaps& m = moveState.maps;
  return b.front != nullptr && b.back != nullptr && m.front != nullptr && m.back != nullptr &&
         b.bufferWidth == m.mapWidth && b.bufferHeight == m.mapHeight;
}

}  // namespace

MoveState moveState{};

void AdvanceMoveSchedule() {
  MoveSchedule& s = moveState.schedule;
  const uint32_t now = PlatformTick();
  if (EnsureMoveMaps() == 1) RestartSchedule(now);
  if (s.fading) {
    UpdateFadeWeight(now);
    if (s.fading) return;
    FinishFade(now);
  }
  const int r = ComputeMapRows(s.budget);
  ReplaceRetiredMoveScript();
  // A kind a host holds keeps its map, unless the host itself asked for the switch; the first map
  // is never held back, since before it there is no map to keep (the splash would stay).
  int32_t& pending = hostChoice.switchPending[static_cast<int>(ScriptKind::Move)];
  const bool held = s.ready && hostChoice.held[static_cast<int>(ScriptKind::Move)] && !pending;
  if (r == 1 && TickReached(now, s.holdEnd) && !held) {
    pending = 0;
    s.ready = 1;
    s.fading = 1;
    s.fadeEnd = now + static_cast<uint32_t>(s.fadeLength);
    s.weight = 255;
  }
}

// Until a map is ready the splash is drawn instead; the buffers are swapped on every frame, so
// that front holds the new starting picture on return.
void ApplyMoveMap() {
  AdvanceMoveSchedule();
  EnsureIntensityBuffers();
  const MoveSchedule& s = moveState.schedule;
  if (!s.ready) {
    // The one call up into text/: the splash takes this step's place until a map is ready.
    DrawSplash();
    SwapIntensityBuffers();
    return;
  }
  // Buffers that could not be allocated leave nothing to move.
  if (PictureMatchesMaps()) {
    const IntensityBuffers& b = intensityBuffers;
    const MoveFrame frame{b.front,
                          b.back,
                          moveState.maps.front,
                          moveState.maps.back,
                          moveState.maps.mapWidth,
                          moveState.maps.mapHeight,
                          s.weight,
                          decayTable.entries};
    if (s.fading && s.weight > 0 && s.weight < 255)
      MoveCrossfadeFrame(frame);
    else
      MoveHoldFrame(frame);
  }
  SwapIntensityBuffers();
}

void ResetMoveState() {
  std::free(moveState.maps.front);
  std::free(moveState.maps.back);
  moveState = MoveState{};
  decayTable = DecayTable{};
  SetDisplayName(ScriptKind::Move, nullptr);
}
