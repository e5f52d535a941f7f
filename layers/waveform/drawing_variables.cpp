#include "layers/waveform/drawing_variables.h"

#include <functional>

#include "platform/platform.h"

namespace {

// Read by the module in place of values a full script cannot produce; nothing writes it.
double zeroCell = 0;
// Written by the module in place of values a full script cannot see; nothing reads it.
double sinkCell = 0;

// Whether the cell is one of the script's own, rather than a stand-in the language hands out
// when the script is full. The stand-in is no element of the script's array, so the comparison
// uses std::less, whose order is defined for pointers into different objects.
bool OwnCell(const Script* script, const double* cell) {
  const std::less<const double*> before;
  return cell != nullptr && !before(cell, script->variables) &&
         before(cell, script->variables + kMaxVariables);
}

}  // namespace

double* BindScriptValue(Script* script, const char* name) {
  double* cell = FindOrCreateVariable(script, name);
  return OwnCell(script, cell) ? cell : &zeroCell;
}

double* BindModuleValue(Script* script, const char* name) {
  double* cell = FindOrCreateVariable(script, name);
  return OwnCell(script, cell) ? cell : &sinkCell;
}

int32_t LimitIntensity(int32_t n) { return n < 0 ? 0 : (n > 255 ? 255 : n); }

RAVLO_SSE_CALL int32_t FadeIntensity(double fade) {
  return LimitIntensity(ToInt32((1 - fade) * 255));
}

// The half size is an integer division, as every position is; the sum is then truncated.
RAVLO_SSE_CALL int32_t ScriptToPixel(double value, double scale, int32_t size) {
  return ToInt32(value * scale + size / 2);
}

double ScriptSeconds(uint32_t& timeBase, int32_t& timeBaseSet, int32_t relativeTime) {
  const uint32_t now = PlatformTick();
  if (!timeBaseSet) {
    timeBase = relativeTime ? now : 0;
    timeBaseSet = 1;
  }
  return static_cast<double>(now - timeBase) / 1000;
}
