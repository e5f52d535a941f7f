// Waveform speed: one frame of the built-in waveform script at 512 steps, one morph frame (both
// scripts stored, then blended), the morph alone, and the line primitive.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "audio/audio_features.h"
#include "layers/waveform/primitives.h"
#include "layers/waveform/waveform_morph.h"
#include "layers/waveform/waveform_script.h"
#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"
#include "script/reader.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// The built-in waveform text, with 512 steps instead of its 256.
const char* const kBuiltinAt512 =
    "(declare init (set $paths 1) (set $steps 512)) "
    "(declare newline (set $angle (+ $angle 0.015))) "
    "(declare waveform (polar $radius $theta (- (* $step 2.0) 1.0) $mid) "
    "(cart $x0 $y0 $radius (+ $theta $angle)))";

// Fifteen paths, each a turning circle of its own radius.
const char* const kFifteenCircles =
    "(declare init (set $paths 15) (set $steps 512) (set $loop0 1)) "
    "(declare newline (set $turn (+ $turn 0.01))) "
    "(declare waveform "
    "(set $a (+ (* $step 6.2831853) $turn)) (set $r (+ 0.3 (* 0.2 $left))) "
    "(set $x0 (* $r (cos $a))) (set $y0 (* $r (sin $a))) (set $x1 (* 0.9 $x0)) (set $y1 (* 0.9 $y0)) "
    "(set $x2 (* 0.8 $x0)) (set $y2 (* 0.8 $y0)) (set $x3 (* 0.7 $x0)) (set $y3 (* 0.7 $y0)) "
    "(set $x4 (* 0.6 $x0)) (set $y4 (* 0.6 $y0)) (set $x5 (* 0.5 $x0)) (set $y5 (* 0.5 $y0)) "
    "(set $x6 (* 0.4 $x0)) (set $y6 (* 0.4 $y0)) (set $x7 (* 0.3 $x0)) (set $y7 (* 0.3 $y0)) "
    "(set $x8 (* 1.1 $x0)) (set $y8 (* 1.1 $y0)) (set $x9 (* 1.2 $x0)) (set $y9 (* 1.2 $y0)) "
    "(set $x10 (* 1.3 $x0)) (set $y10 (* 1.3 $y0)) (set $x11 (* 1.4 $x0)) (set $y11 (* 1.4 $y0)) "
    "(set $x12 (* 1.5 $x0)) (set $y12 (* 1.5 $y0)) (set $x13 (* 1.6 $x0)) (set $y13 (* 1.6 $y0)) "
    "(set $x14 (* 1.7 $x0)) (set $y14 (* 1.7 $y0)))";

int8_t leftWave[512];
int8_t rightWave[512];

// A 640 x 480 picture and a waveform of audio, as a frame leaves them before the drawing steps.
void MakeFrame() {
  ResetModuleState();
  RecordFrameGeometry(nullptr, kWidth, kHeight, kWidth, nullptr, 75);
  UpdateRowTable();
  EnsureIntensityBuffers();
  for (int k = 0; k < 512; ++k) {
    leftWave[k] = static_cast<int8_t>((k * 37) % 200 - 100);
    rightWave[k] = static_cast<int8_t>((k * 53) % 180 - 90);
  }
  ComputeAudioFeatures(leftWave, rightWave, leftWave, rightWave);
}

Script* CompileBound(const char* text) {
  SetInternalSource(text);
  Script* script = CompileScript(nullptr);
  if (script != nullptr) BindWaveformScript(script);
  return script;
}

void BM_WaveformFrameBuiltin512(benchmark::State& state) {
  MakeFrame();
  Script* script = CompileBound(kBuiltinAt512);
  if (script == nullptr) return state.SkipWithError("the waveform script does not compile");
  for (auto _ : state) RunWaveformScript(script, kWidth, frameGeometry.visibleHeight, kWaveDraw);
  state.SetItemsProcessed(state.iterations() * 512);  // per evaluation of the waveform block
  FreeScript(script);
}
BENCHMARK(BM_WaveformFrameBuiltin512);

// A fade frame as the schedule runs it: clear the stores, run both scripts into them, morph.
void BM_MorphFrame(benchmark::State& state) {
  MakeFrame();
  Script* outgoing = CompileBound(kBuiltinAt512);
  Script* incoming = CompileBound(kFifteenCircles);
  if (outgoing == nullptr || incoming == nullptr)
    return state.SkipWithError("a script does not compile");
  const WaveformBinding& a = ScriptWaveformBinding(outgoing);
  const WaveformBinding& b = ScriptWaveformBinding(incoming);
  for (auto _ : state) {
    ClearPointStore();
    RunWaveformScript(outgoing, kWidth, frameGeometry.visibleHeight, kWaveStoreOutgoing);
    RunWaveformScript(incoming, kWidth, frameGeometry.visibleHeight, kWaveStoreIncoming);
    MorphWaveforms(a.paths, b.paths, a.noLines, b.noLines, 100, 156);
  }
  state.SetItemsProcessed(state.iterations() * 15 * 511);  // per morphed point
  FreeScript(outgoing);
  FreeScript(incoming);
}
BENCHMARK(BM_MorphFrame);

// The blend and drawing of fifteen full pairs alone, without the scripts.
void BM_MorphOnly(benchmark::State& state) {
  MakeFrame();
  Script* outgoing = CompileBound(kFifteenCircles);
  if (outgoing == nullptr) return state.SkipWithError("the script does not compile");
  ClearPointStore();
  RunWaveformScript(outgoing, kWidth, frameGeometry.visibleHeight, kWaveStoreOutgoing);
  std::memcpy(pointStore.stores[1], pointStore.stores[0], sizeof pointStore.stores[0]);
  const int32_t noLines[16] = {};
  for (auto _ : state) MorphWaveforms(15, 15, noLines, noLines, 128, 128);
  state.SetItemsProcessed(state.iterations() * 15 * 511);
  FreeScript(outgoing);
}
BENCHMARK(BM_MorphOnly);

// Short segments as waveforms draw them, and segments whose ends lie far outside the picture.
void BM_DrawLine(benchmark::State& state) {
  MakeFrame();
  const int32_t reach = static_cast<int32_t>(state.range(0));
  int32_t i = 0;
  for (auto _ : state) {
    const int32_t x = 320 + (i * 7) % 200 - 100;
    const int32_t y = 240 + (i * 13) % 160 - 80;
    DrawLine(x, y, x + reach, y - reach / 2, 200, kBlendSaturatingAdd);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());  // per segment
}
BENCHMARK(BM_DrawLine)->Arg(4)->Arg(40)->Arg(2000000000);

}  // namespace
