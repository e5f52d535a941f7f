// Placeholder until the palettes land.
#include "layers/color/palette_schedule.h"

const char* colorDisplayName = nullptr;

void AdvancePaletteSchedule() {}
void ResetColorState() { colorDisplayName = nullptr; }
