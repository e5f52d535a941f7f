// Color scripts: binding a script's variables and turning its "color" block into a palette.
#pragma once

#include <cstdint>

#include "module/intensity_buffers.h"
#include "script/script.h"

// The color kind's record in a script's kindBinding area, one slot per field; the script's audio
// binding sits in the last nine slots of the area.
struct ColorBinding {
  double* time;   // "Time": seconds, from the tick's origin or from the first palette
  double* value;  // "Value": the intensity being coloured, i / 256
  double* h;      // "H": hue, one turn per 1.0
  double* s;      // "S": saturation, 0..1
  double* v;      // "V": value (brightness), 0..1
  double* r;      // "R", "G", "B": channels, 0..1
  double* g;
  double* b;
  alignas(BindingSlot) int32_t useHsv;        // the answer is (H, S, V) rather than (R, G, B)
  alignas(BindingSlot) int32_t useTime;       // recompute on every frame
  alignas(BindingSlot) int32_t relativeTime;  // Time counts from the first palette after binding
  alignas(BindingSlot) uint32_t timeOrigin;   // tick of that first palette, or 0
  alignas(BindingSlot) int32_t started;       // a palette was computed since the binding
  CallNode* colorBlock;                       // the block "color", or none
};
constexpr int kColorBindingSlots = 14;
static_assert(sizeof(ColorBinding) == kColorBindingSlots * sizeof(BindingSlot),
              "one slot per field");

ColorBinding& ScriptColorBinding(Script* script);

// Runs "init", takes the variables and flags, and clears started, so that the next palette is
// always computed (and, with RelativeTime, starts Time at 0).
void BindColorScript(Script* script);

// Puts the cells that stand in for the variables of scripts without room back to 0.
void ResetColorStandIns();

// Fills all 256 entries of the palette from the script, or leaves it untouched when the script has
// no color block, or does not use time, has computed since its binding and is not forced.
void ComputePalette(Script* script, Palette* palette, int forced);

// The channels (0..255) of an HSV answer. Works on the script's H, S and V in place: the folded
// hue, the clamped S and V and the scaled V stay in the variables for the next entry.
void ConvertHsv(ColorBinding& binding, int32_t* red, int32_t* green, int32_t* blue);

// A channel value already scaled to 0..256, truncated toward zero and limited to 0..255. A value
// that is not a number gives 0; huge values give 0 or 255 by their sign.
int32_t ChannelByte(double scaled);
