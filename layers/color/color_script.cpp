// Color scripts: the binding of a script's variables and the palette computed from its "color"
// block, 256 evaluations, one per intensity.
#include "layers/color/color_script.h"

#include <cmath>
#include <functional>

#include "audio/audio_features.h"
#include "module/frame.h"
#include "platform/platform.h"
#include "script/evaluator.h"
#include "script/kind_binding.h"
#include "script/work_budget.h"

namespace {

// S and V limited to 0..1; a value that is not a number becomes 0.
double ClampUnit(double x) {
  if (!(x > 0)) x = 0;
  if (!(x < 1)) x = 1;
  return x;
}

// The hue's sector, H truncated toward zero; a hue that is not a finite number lands in sector 0.
int32_t SectorOf(double h) { return h >= 0 && h < 7 ? static_cast<int32_t>(h) : 0; }

// Cells for the variables a script with no room left cannot have. The language hands out one
// spare cell for all of them, so Time, Value and the answer would read one another; each gets its
// own cell here instead. The script never mentions them, so they behave as its fresh variables
// would: R, G and B stay 0, and only the module reads and writes Time, Value, H, S and V.
struct ColorStandIns {
  double time, value, h, s, v, r, g, b;
};
ColorStandIns colorStandIns{};

bool OwnCell(const Script* script, const double* cell) {
  const std::less<const double*> before;
  return cell != nullptr && !before(cell, script->variables) &&
         before(cell, script->variables + kMaxVariables);
}

double* BindCell(Script* script, const char* name, double* standIn) {
  double* cell = FindOrCreateVariable(script, name);
  return OwnCell(script, cell) ? cell : standIn;
}

uint32_t PackEntry(int32_t red, int32_t green, int32_t blue) {
  return (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
         static_cast<uint32_t>(blue);
}

}  // namespace

ColorBinding& ScriptColorBinding(Script* script) {
  return KindBindingBeforeAudio<ColorBinding>(script);
}

void BindColorScript(Script* script) {
  if (script == nullptr) return;
  ColorBinding& c = ScriptColorBinding(script);
  BeginKindBinding(script);
  ColorStandIns& spare = colorStandIns;
  c.time = BindCell(script, "Time", &spare.time);
  c.value = BindCell(script, "Value", &spare.value);
  c.h = BindCell(script, "H", &spare.h);
  c.s = BindCell(script, "S", &spare.s);
  c.v = BindCell(script, "V", &spare.v);
  c.r = BindCell(script, "R", &spare.r);
  c.g = BindCell(script, "G", &spare.g);
  c.b = BindCell(script, "B", &spare.b);
  c.useHsv = ReadScriptFlag(script, "UseHSV");
  c.useTime = ReadScriptFlag(script, "UseTIME");
  c.relativeTime = ReadScriptFlag(script, "RelativeTime");
  c.started = 0;
  BindAudioVariables(script, ScriptAudioBinding(script));
  c.colorBlock = FindBlock(script, "color");
}

int32_t ChannelByte(double scaled) {
  if (!(scaled > 0)) return 0;  // negative, zero or not a number
  if (scaled >= 255) return 255;
  return static_cast<int32_t>(scaled);
}

// The hexcone conversion with channels scaled by 256, step by step on the script's variables.
void ConvertHsv(ColorBinding& c, int32_t* red, int32_t* green, int32_t* blue) {
  double& h = *c.h;
  double& s = *c.s;
  double& v = *c.v;
  h = (h - std::floor(h)) * 6;
  const int32_t sector = SectorOf(h);
  h = h - sector;
  s = ClampUnit(s);
  v = ClampUnit(v);
  if (sector % 2 == 0) h = 1 - h;
  v = v * 256;
  const int32_t a = ChannelByte(v);
  const int32_t b = ChannelByte((1 - s) * v);
  const int32_t k = ChannelByte((1 - s * h) * v);
  switch (sector) {
    case 1:
      *red = k, *green = a, *blue = b;
      break;
    case 2:
      *red = b, *green = a, *blue = k;
      break;
    case 3:
      *red = b, *green = k, *blue = a;
      break;
    case 4:
      *red = k, *green = b, *blue = a;
      break;
    case 5:
      *red = a, *green = b, *blue = k;
      break;
    default:
      *red = a, *green = k, *blue = b;
      break;
  }
}

void ResetColorStandIns() { colorStandIns = ColorStandIns{}; }

void ComputePalette(Script* script, Palette* palette, int forced) {
  if (script == nullptr || palette == nullptr) return;
  ColorBinding& c = ScriptColorBinding(script);
  // The recompute test comes before any other work.
  if (c.colorBlock == nullptr || ScriptRetired(script)) return;
  if (c.useTime == 0 && c.started == 1 && forced == 0) return;
  RefreshAudioVariables(ScriptAudioBinding(script));
  const uint32_t now = PlatformTick();
  if (c.started == 0) {
    c.timeOrigin = c.relativeTime == 1 ? now : 0;
    c.started = 1;
  }
  *c.time = static_cast<double>(now - c.timeOrigin) / 1000;
  // One frame's work of the script: the entries it did not come to keep their colours.
  BeginFrameWork(script, frameGeometry.width, frameGeometry.visibleHeight);
  for (int i = 0; i < 256; ++i) {
    *c.value = i / 256.0;
    EvaluateWithinWork(script, c.colorBlock);
    if (OutOfWork(script)) break;
    int32_t red, green, blue;
    if (c.useHsv == 1) {
      ConvertHsv(c, &red, &green, &blue);
    } else {
      red = ChannelByte(*c.r * 256);
      green = ChannelByte(*c.g * 256);
      blue = ChannelByte(*c.b * 256);
    }
    palette->entries[i] = PackEntry(red, green, blue);
  }
  EndFrameWork(script);
}
