// The palette step of a frame: color scripts rotate and crossfade into currentPalette.
#pragma once

#include <cstdint>

#include "module/intensity_buffers.h"
#include "library/script_schedule.h"

// Step 4 of a frame. On return currentPalette holds this frame's colours.
void AdvancePaletteSchedule();

// The rotation of the color scripts.
using PaletteSchedule = ScriptSchedule;

// The color layer's module-wide state. The output palette is currentPalette, which the frame
// output reads.
struct ColorState {
  PaletteSchedule schedule;
  Palette outgoing;  // filled from the current script during a fade
  Palette incoming;  // filled from the next script during a fade
};
extern ColorState colorState;

void ResetColorState();
