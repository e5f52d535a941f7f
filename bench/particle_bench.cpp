// Particle speed: three particle slots of 255 particles each for one frame, and the disc alone.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "audio/audio_features.h"
#include "layers/particle/particle_script.h"
#include "layers/waveform/primitives.h"
#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"
#include "script/reader.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// Three scripts of our own: a ring of discs, a spray of lines, and a drifting cloud of dots.
const char* const kSlotScripts[3] = {
    "(declare init (set $numparticles 255) (set $useaspect 1) (set $useblendtype 2)) "
    "(declare particle (set $a (+ (* $particle 0.0246) (* $time 0.5))) (set $x (* 0.6 (cos $a))) "
    "(set $y (* 0.6 (sin $a))) (set $size (+ 0.01 (* 0.02 $midpeak))) (set $fade (* $particle 0.002)))",
    "(declare init (set $numparticles 255) (set $useblendtype 1)) "
    "(declare particle (set $style 2) (set $a (* $particle 0.0246)) (set $x 0) (set $y 0) "
    "(set $xend (* 0.8 (cos $a))) (set $yend (* 0.8 (sin $a))) (set $fade 0.5))",
    "(declare init (set $numparticles 255)) (declare newframe (set $t (+ $t 0.01))) "
    "(declare particle (set $x (- (* 2 (rnd 1)) 1)) (set $y (+ (- (* 2 (rnd 1)) 1) (* 0 $t))) "
    "(set $size 0.005) (set $fade 0))",
};

int8_t wave[512];

void MakeFrame() {
  ResetModuleState();
  RecordFrameGeometry(nullptr, kWidth, kHeight, kWidth, nullptr, 75);
  UpdateRowTable();
  EnsureIntensityBuffers();
  for (int k = 0; k < 512; ++k) wave[k] = static_cast<int8_t>((k * 37) % 200 - 100);
  ComputeAudioFeatures(wave, wave, wave, wave);
}

void BM_ThreeParticleSlots(benchmark::State& state) {
  MakeFrame();
  Script* scripts[3] = {};
  for (int i = 0; i < 3; ++i) {
    SetInternalSource(kSlotScripts[i]);
    scripts[i] = CompileScript(nullptr);
    if (scripts[i] == nullptr) return state.SkipWithError("a particle script does not compile");
    BindParticleScript(scripts[i]);
  }
  for (auto _ : state)
    for (int i = 0; i < 3; ++i)
      RunParticleScript(scripts[i], kWidth, frameGeometry.visibleHeight, 0.25);
  state.SetItemsProcessed(state.iterations() * 3 * 255);  // per particle
  for (Script* s : scripts) FreeScript(s);
}
BENCHMARK(BM_ThreeParticleSlots);

// One disc of the given size in pixels, at positions across the picture.
void BM_DrawDisc(benchmark::State& state) {
  MakeFrame();
  const int32_t size = static_cast<int32_t>(state.range(0)) * 256;
  int32_t i = 0;
  for (auto _ : state) {
    DrawParticleShape(320 + (i * 7) % 300 - 150, 240 + (i * 13) % 200 - 100, 0, 0, size, size, 200,
                      0, kBlendMaximum);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());  // per disc
}
BENCHMARK(BM_DrawDisc)->Arg(3)->Arg(16)->Arg(320)->Arg(8000000);

}  // namespace
