/*
 * Runs one move script over three fixed points by tree walk and then by the native path, printing
 * results as raw bits so that differences a decimal print would hide can be seen. The module state
 * is reset before and after each successful pass, so the second does not inherit from the first.
 */
#include "tests/web/move_block_bits.h"

#include <cinttypes>
#include <cstring>

#include "layers/move/move_map.h"
#include "module/module_state.h"
#include "script/reader.h"
#include "script/script.h"
#include "script/script_state.h"

namespace {

struct Point {
  double x, y;
};
constexpr Point kPoints[] = {{0, 0}, {0.5, -0.25}, {-1, 1}};

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool PrintPath(const char* text, bool walk, FILE* out) {
  ResetModuleState();
  scriptState.interpretOnly = walk ? 1 : 0;
  SetInternalSource(text);
  Script* script = CompileScript(nullptr);
  if (script == nullptr) return false;
  BindMoveScript(script);
  // Without a native entry the second pass prints "none", so a fallback cannot pass for compiled
  // code in a comparison.
  const bool entry = script->native.entry != nullptr;
  for (const Point& p : kPoints) {
    double x = p.x, y = p.y;
    MovePixel(script, x, y);
    std::fprintf(out, "%s %g %g %016" PRIx64 " %016" PRIx64,
                 walk ? "walk" : (entry ? "entry" : "none"), p.x, p.y, Bits(x), Bits(y));
    for (int32_t i = 0; i < script->variableCount; ++i)
      std::fprintf(out, " %016" PRIx64, Bits(script->variables[i]));
    std::fputc('\n', out);
  }
  FreeScript(script);
  ResetModuleState();
  return true;
}

}  // namespace

bool PrintMoveBlockBits(const char* text, FILE* out) {
  return PrintPath(text, true, out) && PrintPath(text, false, out);
}
