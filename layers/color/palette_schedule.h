// The palette step of a frame: color scripts rotate and crossfade into currentPalette.
#pragma once

// Step 4 of a frame.
void AdvancePaletteSchedule();

// The name of the color script in use, shown after "Color: "; null before the first pick.
extern const char* colorDisplayName;

void ResetColorState();
