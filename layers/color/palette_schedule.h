// The palette step of a frame: color scripts rotate and crossfade into currentPalette.
#pragma once

#include <cstdint>

#include "module/intensity_buffers.h"
#include "script/script.h"

// Step 4 of a frame. On return currentPalette holds this frame's colours.
void AdvancePaletteSchedule();

// The name of the color script in use, shown after "Color: "; null before the first pick.

struct PaletteSchedule {
  Script* current;  // the script in use (the outgoing one during a fade)
  Script* next;     // the incoming script during a fade
  int32_t fading;
  uint32_t phaseStart;  // tick at which the current hold or fade began
  uint32_t phaseEnd;    // tick at which it ends
};
// Read-only views of the schedule and of the two palettes a fade blends, for tools and tests.
const PaletteSchedule& CurrentPaletteSchedule();
const Palette& OutgoingPalette();
const Palette& IncomingPalette();
// The schedule itself, for the host interface alone (module/host_control.h).
PaletteSchedule& HostPaletteSchedule();
Palette& HostOutgoingPalette();

void ResetColorState();
