// The palette step of a frame: color scripts rotate and crossfade into currentPalette.
#pragma once

#include <cstdint>

#include "module/intensity_buffers.h"
#include "script/script.h"

// Step 4 of a frame. On return currentPalette holds this frame's colours.
void AdvancePaletteSchedule();

struct PaletteSchedule {
  Script* current;  // the script in use (the outgoing one during a fade)
  Script* next;     // the incoming script during a fade
  int32_t fading;
  uint32_t phaseStart;  // tick at which the current hold or fade began
  uint32_t phaseEnd;    // tick at which it ends
};

// The color layer's module-wide state. The output palette is currentPalette, which the frame
// output reads.
struct ColorState {
  PaletteSchedule schedule;
  Palette outgoing;  // filled from the current script during a fade
  Palette incoming;  // filled from the next script during a fade
};
extern ColorState colorState;

void ResetColorState();
