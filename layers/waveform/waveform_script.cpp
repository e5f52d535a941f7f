// Waveform scripts: binding, one frame's run, and the point store.
#include "layers/waveform/waveform_script.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_features.h"
#include "layers/waveform/drawing_variables.h"
#include "layers/waveform/primitives.h"
#include "module/clear_bytes.h"
#include "script/evaluator.h"
#include "script/kind_binding.h"
#include "script/work_budget.h"

PointStore pointStore;

namespace {

// Room for "NoLines15" and its NUL, with margin.
constexpr int kPathNameSize = 16;

void PathVariableName(char (&buffer)[kPathNameSize], const char* stem, int path) {
  std::snprintf(buffer, sizeof buffer, "%s%d", stem, path);
}

int32_t LimitPaths(int32_t paths) {
  if (paths <= 0) return 1;
  if (paths >= kMaxWavePaths + 1) return kMaxWavePaths;
  return paths;
}

int32_t LimitSteps(int32_t steps) {
  if (steps == 0) steps = kDefaultWaveSteps;
  if (steps < kMinWaveSteps) steps = kMinWaveSteps;
  if (steps > kMaxWaveSteps) steps = kMaxWaveSteps;
  return steps;
}

// Once the script's own values are bound: the flags and the three references of each path in
// use.
void BindPaths(Script* script, WaveformBinding& b) {
  char name[kPathNameSize];
  for (int j = 0; j < b.paths; ++j) {
    PathVariableName(name, "Loop", j);
    b.loop[j] = ReadScriptFlag(script, name);
    PathVariableName(name, "NoLines", j);
    b.noLines[j] = ReadScriptFlag(script, name);
    PathVariableName(name, "X", j);
    b.x[j] = BindScriptValue(script, name);
    PathVariableName(name, "Y", j);
    b.y[j] = BindScriptValue(script, name);
    PathVariableName(name, "Fade", j);
    b.fade[j] = BindScriptValue(script, name);
  }
}

// A sample of the host's waveform, / 128; silence while no frame has brought audio yet.
double Sample(const int8_t* wave, int32_t index) {
  return wave != nullptr ? wave[index] / 128.0 : 0.0;
}

// What one run draws into: the picture's size, the mode and the two scales of script space.
struct RunPass {
  int32_t width;
  int32_t height;
  int32_t mode;
  double sx;
  double sy;
};

// Steps 7.1 to 7.3: Step, and the samples at the step's index (0..511), which it returns.
int32_t SetStepVariables(WaveformBinding& b, int32_t i) {
  *b.step = static_cast<double>(i) / b.steps;
  const int32_t index = (i * kPathPointCount) / b.steps;
  const double left = Sample(audioFeatures.leftWave, index);
  const double right = Sample(audioFeatures.rightWave, index);
  *b.left = left;
  *b.right = right;
  *b.mid = (left + right) / 2;
  return index;
}

// One path's point at step i > 0: light the segment toward the previous point (or the dot), or
// store the previous point with this step's intensity.
void EmitPoint(const WaveformBinding& b, int j, int32_t x, int32_t y, int32_t mode,
               int32_t previousIndex) {
  const int32_t v = FadeIntensity(*b.fade[j]);
  if (mode != kWaveDraw)
    StorePoint(b.previousX[j], b.previousY[j], v, mode, j, previousIndex);
  else if (b.noLines[j])
    PlotPixel(x, y, v, b.blend);
  else
    DrawLine(x, y, b.previousX[j], b.previousY[j], v, b.blend);
}

// Each path's point of step i in pixels, once the script has run for that step; step 0 only
// remembers it as the first point.
void PlacePaths(WaveformBinding& b, const RunPass& pass, int32_t i, int32_t previousIndex) {
  for (int j = 0; j < b.paths; ++j) {
    const int32_t x = ScriptToPixel(*b.x[j], pass.sx, pass.width);
    const int32_t y = ScriptToPixel(*b.y[j], pass.sy, pass.height);
    if (i == 0) {
      b.firstX[j] = x;
      b.firstY[j] = y;
    } else {
      EmitPoint(b, j, x, y, pass.mode, previousIndex);
    }
    b.previousX[j] = x;
    b.previousY[j] = y;
  }
}

// After the last step: the last point of every stored path at index 511, or the closing segment
// of a looped path from its first point toward its last.
void FinishPaths(const WaveformBinding& b, int32_t mode) {
  for (int j = 0; j < b.paths; ++j) {
    const int32_t v = FadeIntensity(*b.fade[j]);
    if (mode != kWaveDraw)
      StorePoint(b.previousX[j], b.previousY[j], v, mode, j, kPathPointCount - 1);
    else if (b.loop[j] && !b.noLines[j])
      DrawLine(b.firstX[j], b.firstY[j], b.previousX[j], b.previousY[j], v, b.blend);
  }
}

}  // namespace

WaveformBinding& ScriptWaveformBinding(Script* script) {
  return KindBindingBeforeAudio<WaveformBinding>(script);
}

void BindWaveformScript(Script* script) {
  if (script == nullptr) return;
  WaveformBinding& b = ScriptWaveformBinding(script);
  BeginKindBinding(script);
  b.paths = LimitPaths(ToInt32(GetVariable(script, "Paths")));
  b.steps = LimitSteps(ToInt32(GetVariable(script, "Steps")));
  BindPaths(script, b);
  b.time = BindModuleValue(script, "Time");
  b.step = BindModuleValue(script, "Step");
  b.left = BindModuleValue(script, "Left");
  b.right = BindModuleValue(script, "Right");
  b.mid = BindModuleValue(script, "Mid");
  BindAudioVariables(script, ScriptAudioBinding(script));
  b.useAspect = ReadScriptFlag(script, "UseAspect");
  b.relativeTime = ReadScriptFlag(script, "RelativeTime");
  b.timeBaseSet = 0;
  b.blend = BlendTypeFromNumber(GetVariable(script, "UseBlendType"));
  b.waveformBlock = FindBlock(script, "waveform");
  b.newlineBlock = FindBlock(script, "newline");
}

void RunWaveformScript(Script* script, int32_t width, int32_t height, int32_t mode) {
  if (script == nullptr || mode < kWaveDraw || mode > kWaveStoreIncoming) return;
  WaveformBinding& b = ScriptWaveformBinding(script);
  if (b.waveformBlock == nullptr || ScriptRetired(script)) return;
  RefreshAudioVariables(ScriptAudioBinding(script));
  *b.time = ScriptSeconds(b.timeBase, b.timeBaseSet, b.relativeTime);
  // One frame's work of the script: the paths end at the step it came to.
  BeginFrameWork(script, width, height);
  if (b.newlineBlock != nullptr) EvaluateWithinWork(script, b.newlineBlock);
  // The halves are integer divisions, as every size and position is, then taken as doubles.
  RunPass pass{width, height, mode, static_cast<double>(width / 2),
               static_cast<double>(height / 2)};
  if (b.useAspect) pass.sx = pass.sy = pass.sx > pass.sy ? pass.sx : pass.sy;
  int32_t previousIndex = 0;
  for (int32_t i = 0; i < b.steps && !OutOfWork(script); ++i) {
    const int32_t index = SetStepVariables(b, i);
    EvaluateWithinWork(script, b.waveformBlock);
    if (OutOfWork(script)) break;
    PlacePaths(b, pass, i, previousIndex);
    previousIndex = index;
  }
  EndFrameWork(script);
  FinishPaths(b, mode);
}

// Indices passed within one run rise strictly (0 first, 511 last), so the points between the
// path's last point and this one are filled in; an index at or below last fills nothing.
void StorePoint(int32_t x, int32_t y, int32_t v, int32_t store, int32_t path, int32_t index) {
  if (store < 1 || store > 2 || path < 0 || path >= kWavePathTables || index < 0 ||
      index >= kPathPointCount)
    return;
  PathPoints& p = pointStore.stores[store - 1][path];
  p.x[index] = static_cast<int16_t>(x);
  p.y[index] = static_cast<int16_t>(y);
  p.v[index] = static_cast<int16_t>(v);
  if (index == 0) {
    p.last = 0;
    return;
  }
  const int32_t last = p.last;
  for (int32_t k = last + 1; k < index; ++k) {
    p.x[k] =
        static_cast<int16_t>(p.x[last] + (p.x[index] - p.x[last]) * (k - last) / (index - last));
    p.y[k] =
        static_cast<int16_t>(p.y[last] + (p.y[index] - p.y[last]) * (k - last) / (index - last));
    p.v[k] =
        static_cast<int16_t>(p.v[last] + (p.v[index] - p.v[last]) * (k - last) / (index - last));
  }
  p.last = static_cast<int16_t>(index);
}

void ClearPointStore() { ClearBytes(&pointStore, sizeof pointStore); }
