// Move maps: binding a move script, and filling the back map from it pixel by pixel within a
// time budget, so that the per-frame move needs no script evaluation.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "layers/move/move_schedule.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "platform/platform.h"
#include "script/elementary_functions.h"
#include "script/evaluator.h"
#include "script/kind_binding.h"
#include "script/native_blocks.h"
#include "script/work_budget.h"

namespace {

// A pixel position, already limited to 0..W - 1 (or H - 1), in 16.16 fixed point, truncated.
// Positions past 32767 pixels do not fit 16.16; they saturate, which keeps them inside the picture.
int32_t FixedPosition(double pixels) {
  const double fixed = pixels * 65536;
  if (fixed >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(fixed);
}

// Pixel positions outside the picture, and NaN, are brought back to its edge. Written as two
// selections, which stay in SSE registers on 32-bit x86 (a test that also catches NaN went through
// the integer registers there, and stalled).
double ClampPosition(double p, int32_t size) {
  const double low = p >= 0 ? p : 0.0;
  const double last = size - 1;
  return low > last ? last : low;
}

int32_t TicksSince(uint32_t start) { return static_cast<int32_t>(PlatformTick() - start); }

// The steps the pixel just evaluated took. An evaluation that went beyond its allowance, or one
// outside a frame of the script's work (whose steps nobody counts), makes the clock be read next.
int64_t PixelSteps(const Script* script) {
  const WorkAccount& w = scriptState.work;
  if (w.script != script || w.allowance <= 0) return kStepsBetweenClockReads;
  return kEvaluationSteps - w.allowance + kFillStepsPerPixel;
}

// The move block's native entry is compiled at the script's first binding, once its eight
// variables exist; they stay the same cells for the script's life. A binding whose "init" asked
// for other coordinates than the entry stores compiles it again.
void CompileMoveEntry(Script* script, MoveBinding& b) {
  NativeCode& native = script->native;
  const int32_t inputs = (b.requireRadius ? 1 : 0) | (b.requireTheta ? 2 : 0);
  if (b.moveBlock == nullptr || scriptState.interpretOnly) return;
  if (native.attempted && b.entryInputs == inputs) return;
  native.attempted = 1;
  b.entryInputs = inputs;
  // Radius and Theta (and their sources) the fill gives only to a script that requires them;
  // otherwise their cells keep what they hold, and the entry need not store them again.
  double* const radius = b.requireRadius ? b.radius : nullptr;
  double* const srcRadius = b.requireRadius ? b.srcRadius : nullptr;
  double* const theta = b.requireTheta ? b.theta : nullptr;
  double* const srcTheta = b.requireTheta ? b.srcTheta : nullptr;
  const NativeEntryCells cells = {{{b.x, b.srcX},
                                   {b.y, b.srcY},
                                   {radius, nullptr},
                                   {srcRadius, nullptr},
                                   {theta, nullptr},
                                   {srcTheta, nullptr}},
                                  {b.srcX, b.srcY}};
  CompileNativeEntry(script, b.moveBlock, cells);
}

}  // namespace

MoveBinding& ScriptMoveBinding(Script* script) { return KindBinding<MoveBinding>(script); }

// "init" runs before the flags are read, so that a script sets its flags there.
void BindMoveScript(Script* script) {
  MoveBinding& b = ScriptMoveBinding(script);
  BeginKindBinding(script);
  b.x = FindOrCreateVariable(script, "X");
  b.y = FindOrCreateVariable(script, "Y");
  b.radius = FindOrCreateVariable(script, "Radius");
  b.theta = FindOrCreateVariable(script, "Theta");
  b.srcX = FindOrCreateVariable(script, "SrcX");
  b.srcY = FindOrCreateVariable(script, "SrcY");
  b.srcRadius = FindOrCreateVariable(script, "SrcRadius");
  b.srcTheta = FindOrCreateVariable(script, "SrcTheta");
  b.requireRadius = ReadScriptFlag(script, "RequireRadius");
  b.requireTheta = ReadScriptFlag(script, "RequireTheta");
  b.usePolar = ReadScriptFlag(script, "UsePolar");
  b.useAspect = ReadScriptFlag(script, "UseAspect");
  if (b.usePolar) {
    b.requireRadius = 1;
    b.requireTheta = 1;
  }
  b.moveBlock = FindBlock(script, "move");
  CompileMoveEntry(script, b);
}

// The display name keeps naming the script that was current until now: at the end of a fade
// that is the one whose map has just been taken into use.
void PickMoveScript() {
  MapBuildState& build = moveState.maps.build;
  SetDisplayName(ScriptKind::Move,
                 build.currentScript != nullptr ? build.currentScript->name : "None");
  build.currentScript = PickScript(ScriptKind::Move);
  if (build.currentScript != nullptr) BindMoveScript(build.currentScript);
}

// A script taken out of the rotation leaves its map unfinished: the next script's map starts
// filling at once. The display name stays with the map in front.
void ReplaceRetiredMoveScript() {
  MapBuildState& build = moveState.maps.build;
  if (build.currentScript == nullptr || !ScriptRetired(build.currentScript)) return;
  build.currentScript = PickScript(ScriptKind::Move);
  if (build.currentScript != nullptr) BindMoveScript(build.currentScript);
  build.rowsDone = 0;
}

// Both maps are reallocated, zero-filled, for a new picture size. When either allocation fails
// both are left absent and the next frame tries again; until then no map fills and the splash
// stays up.
int EnsureMoveMaps() {
  MoveMaps& m = moveState.maps;
  const int32_t w = frameGeometry.width;
  const int32_t h = frameGeometry.visibleHeight;
  if (m.mapWidth == w && m.mapHeight == h && m.front != nullptr && m.back != nullptr) return 0;
  m.mapWidth = w;
  m.mapHeight = h;
  std::free(m.front);
  std::free(m.back);
  m.front = nullptr;
  m.back = nullptr;
  // An empty picture still gets one entry, so that "the maps exist" holds for it as for any other.
  size_t entries = (w > 0 && h > 0) ? static_cast<size_t>(w) * static_cast<size_t>(h) : 1;
  if (entries <= static_cast<size_t>(-1) / sizeof(MoveMapEntry)) {
    m.front = static_cast<MoveMapEntry*>(std::calloc(entries, sizeof(MoveMapEntry)));
    m.back = static_cast<MoveMapEntry*>(std::calloc(entries, sizeof(MoveMapEntry)));
  }
  if (m.front == nullptr || m.back == nullptr) {
    std::free(m.front);
    std::free(m.back);
    m.front = nullptr;
    m.back = nullptr;
  }
  m.build.rowsDone = 0;
  // A fill interrupted at another size must not resume in the middle of a row of the new maps.
  m.build.resumeColumn = 0;
  m.build.lastRow = -1;
  return 1;
}

// Fills rows of the back map until it is complete or the budget is spent. The fill works on the
// size the maps were allocated with, so a geometry that changed since cannot lead it outside them.
// The fill is one frame's work of the script (work_budget.h): it also ends, at the pixel it came
// to, when the script runs out of work, which on the virtual clock is the only bound there is.
int ComputeMapRows(int32_t budget) {
  MoveMaps& m = moveState.maps;
  MapBuildState& build = m.build;
  Script* script = build.currentScript;
  if (script == nullptr || m.back == nullptr || ScriptRetired(script)) return -1;
  // A picture without columns has nothing to fill.
  if (build.rowsDone >= m.mapHeight || m.mapWidth <= 0) return 1;
  BeginFrameWork(script, m.mapWidth, m.mapHeight);
  int result = 0;
  for (;;) {
    if (ComputeMapRow(script, m.back, m.mapWidth, m.mapHeight, build.rowsDone, budget) == 0)
      ++build.rowsDone;
    if (build.rowsDone >= m.mapHeight) {
      result = 1;
      break;
    }
    if (budget <= 0 || OutOfWork(script)) break;
  }
  EndFrameWork(script);
  return result;
}

namespace {

// The scale of the normalised coordinates: half-width and half-height, or with UseAspect the
// larger of the two on both axes; the centre stays at (W / 2, H / 2) either way.
struct MapScale {
  double hw;
  double hh;
  int32_t centreX;
  int32_t centreY;
};

MapScale ScaleFor(Script* script, int32_t width, int32_t height) {
  MapScale scale{static_cast<double>(width / 2), static_cast<double>(height / 2), width / 2,
                 height / 2};
  if (ScriptMoveBinding(script).useAspect) {
    const double larger = scale.hw > scale.hh ? scale.hw : scale.hh;
    scale.hw = larger;
    scale.hh = larger;
  }
  return scale;
}

// Replaces the normalised destination (x, y) by the normalised source the move block gives. Inline,
// so that the fill keeps x and y in registers.
[[gnu::always_inline]] inline void MoveSourceOf(Script* script, const MoveBinding& b, double& x,
                                                double& y) {
  if (b.moveBlock == nullptr) return;
  MovePixelValues v{x, y, *b.radius, *b.srcRadius, *b.theta, *b.srcTheta};
  if (b.requireRadius) {
    v.radius = std::sqrt(x * x + y * y);
    v.srcRadius = v.radius;
  }
  if (b.requireTheta) {
    v.theta = MathAtan2(y, x);
    v.srcTheta = v.theta;
  }
  RunMoveBlock(script, b, v);
  if (b.usePolar) {
    x = MathCos(*b.srcTheta) * *b.srcRadius;
    y = MathSin(*b.srcTheta) * *b.srcRadius;
  } else {
    x = *b.srcX;
    y = *b.srcY;
  }
}

// The entry of column i in a row at normalised height yn: the script's source position, back in
// pixels, limited to the picture and in 16.16.
MoveMapEntry MapEntry(Script* script, const MoveBinding& b, const MapScale& scale, int32_t width,
                      int32_t height, int32_t i, double yn) {
  double x = (i - scale.centreX) / scale.hw;
  double y = yn;
  MoveSourceOf(script, b, x, y);
  double px = x * scale.hw + scale.centreX;
  double py = y * scale.hh + scale.centreY;
  px = ClampPosition(px, width);
  py = ClampPosition(py, height);
  return MoveMapEntry{FixedPosition(px), FixedPosition(py)};
}

// The budget less the time spent, kept inside 32 bits whatever the clock did.
void Spend(int32_t& budget, int32_t elapsed) {
  const int64_t left = static_cast<int64_t>(budget) - elapsed;
  budget =
      left < INT32_MIN ? INT32_MIN : (left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left));
}

// The row entry fills runs of the row when nothing needs the fill's own work pixel by pixel: no
// pixel hook, and a block within its allowance whose code calls nothing out (native_blocks.h), so
// that no pixel can charge the pool or run out of work. Each run is the pixels the per-pixel loop
// would do between two reads of the clock; after them the work account is left as that loop
// leaves it.
bool RowEntryReady(Script* script, const MoveMaps& m) {
  if (script->native.row == nullptr || scriptState.interpretOnly || m.pixelHook != nullptr)
    return false;
  const WorkAccount& w = scriptState.work;
  const CallNode* block = ScriptMoveBinding(script).moveBlock;
  return w.script == script && !w.outOfWork && block != nullptr &&
         kEvaluationSteps - block->steps >= 0;
}

int ComputeMapRowRuns(Script* script, const MapScale& scale, int32_t width, int32_t height,
                      double yn, MoveMapEntry* rowEntries, int32_t& budget) {
  MapBuildState& build = moveState.maps.build;
  const CallNode* block = ScriptMoveBinding(script).moveBlock;
  const int64_t perPixel = block->steps + kFillStepsPerPixel;
  const int32_t run = static_cast<int32_t>((kStepsBetweenClockReads + perPixel - 1) / perPixel);
  NativeRow row{scale.hw,
                scale.hh,
                static_cast<double>(scale.centreX),
                static_cast<double>(scale.centreY),
                static_cast<double>(width - 1),
                static_cast<double>(height - 1),
                yn,
                scale.centreX,
                build.resumeColumn,
                0,
                reinterpret_cast<int32_t*>(rowEntries + build.resumeColumn)};
  const uint32_t start = PlatformTick();
  while (row.column < width) {
    const int32_t elapsed = TicksSince(start);
    if (elapsed > budget) {
      Spend(budget, elapsed);
      build.resumeColumn = row.column;
      return -1;
    }
    row.end = width - row.column > run ? row.column + run : width;
    script->native.row(script, &row);
    scriptState.work.allowance = kEvaluationSteps - block->steps;
  }
  build.resumeColumn = 0;
  Spend(budget, TicksSince(start));
  return 0;
}

}  // namespace

// One row of the map, from the resume column on. The clock is read before the first pixel, before
// every pixel while a pixel hook is installed, and otherwise once kStepsBetweenClockReads steps
// of work were done since the last read; a row interrupted by the budget continues at the same
// pixel on the next call for the same row.
int ComputeMapRow(Script* script, MoveMapEntry* map, int32_t width, int32_t height, int32_t row,
                  int32_t& budget) {
  MoveMaps& m = moveState.maps;
  MapBuildState& build = m.build;
  const MapScale scale = ScaleFor(script, width, height);
  const MoveBinding& binding = ScriptMoveBinding(script);
  const double yn = (row - scale.centreY) / scale.hh;
  if (width != build.lastWidth || height != build.lastHeight || row != build.lastRow)
    build.resumeColumn = 0;
  build.lastWidth = width;
  build.lastHeight = height;
  build.lastRow = row;
  MoveMapEntry* rowEntries =
      width > 0 ? map + static_cast<size_t>(row) * static_cast<size_t>(width) : map;
  if (RowEntryReady(script, m))
    return ComputeMapRowRuns(script, scale, width, height, yn, rowEntries, budget);
  const uint32_t start = PlatformTick();
  const bool everyPixel = m.pixelHook != nullptr;
  int32_t elapsed = 0;
  int64_t stepsSinceRead = kStepsBetweenClockReads;
  for (int32_t i = build.resumeColumn; i < width; ++i) {
    if (everyPixel || stepsSinceRead >= kStepsBetweenClockReads) {
      if (everyPixel) m.pixelHook(row, i, m.pixelHookContext);
      stepsSinceRead = 0;
      elapsed = TicksSince(start);
      if (elapsed > budget) {
        Spend(budget, elapsed);
        build.resumeColumn = i;
        return -1;
      }
    }
    const MoveMapEntry entry = MapEntry(script, binding, scale, width, height, i, yn);
    // A pixel whose evaluation ran out of work is not kept: the next frame computes it again.
    if (OutOfWork(script)) {
      Spend(budget, elapsed);
      build.resumeColumn = i;
      return -1;
    }
    stepsSinceRead += PixelSteps(script);
    rowEntries[i] = entry;
  }
  build.resumeColumn = 0;
  if (stepsSinceRead != 0) elapsed = TicksSince(start);
  Spend(budget, elapsed);
  return 0;
}

void RunMoveBlockOtherwise(Script* script, const MoveBinding& b, double x, double y, double radius,
                           double srcRadius, double theta, double srcTheta) {
  const NativeEntry entry = script->native.entry;
  if (entry != nullptr && !scriptState.interpretOnly) {
    if (BeginEvaluationWithinWork(script, b.moveBlock)) {
      entry(script, x, y, radius, srcRadius, theta, srcTheta);
      return;
    }
    StoreMovePixelValues(b, MovePixelValues{x, y, radius, srcRadius, theta, srcTheta});
    return;
  }
  StoreMovePixelValues(b, MovePixelValues{x, y, radius, srcRadius, theta, srcTheta});
  EvaluateWithinWork(script, b.moveBlock);
}

void MovePixel(Script* script, double& x, double& y) {
  MoveSourceOf(script, ScriptMoveBinding(script), x, y);
}
// The incoming map becomes the one in use; no entry is copied.
void SwapMoveMaps() {
  MoveMaps& m = moveState.maps;
  MoveMapEntry* t = m.front;
  m.front = m.back;
  m.back = t;
}

void SetMapPixelHook(MapPixelHook hook, void* context) {
  moveState.maps.pixelHook = hook;
  moveState.maps.pixelHookContext = context;
}
