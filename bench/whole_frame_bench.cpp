// Whole frames as a live host sees them: the shipped script library, the real clock, RenderFrame at
// 3840 x 2160 (and 1920 x 1080 and 640 x 480, for how the cost grows with the picture), with
// synthetic audio. The move schedule is set to hold and fade every second, so that the timed frames
// include map fills (5 ms of them per frame while a map is filled) and crossfades, the costliest
// frames there are. Frames are paced at 60 a second as a live host shows them, so that the 600
// timed frames span the same 10 seconds of the schedule at every size. Reports the mean, the 90th
// and the 99th percentile of the frame time over those frames; the goal at 4K is a 99th
// percentile under 16.7 ms (60 frames a second) with the worker pool. Arguments: width, height,
// threads (0: as many as the machine gives the pool, 1: none).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "layers/move/move_state.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "module/worker_pool.h"
#include "platform/platform.h"

extern ModuleRecord moduleRecord;

namespace {

constexpr int kTimedFrames = 600;

const char kSettings[] =
    "[ravlo]\n"
    "Movemap Hold Time (1/10ths of seconds)=10\n"
    "Movemap Fade Time (1/10ths of seconds)=10\n"
    "Show Titles (True-False)=False\n";

// Triangle waves and falling spectra that change from frame to frame.
void FillAudio(int frame, AudioFrame* audio) {
  for (int i = 0; i < 512; ++i) {
    audio->leftWave[i] = static_cast<int8_t>(((i * 5 + frame * 9) % 256) - 128);
    audio->rightWave[i] = static_cast<int8_t>(((i * 3 + frame * 4) % 200) - 100);
  }
  for (int i = 0; i < 256; ++i) {
    audio->leftSpectrum[i] = static_cast<int8_t>((255 - i) / 2);
    audio->rightSpectrum[i] = static_cast<int8_t>((i * 7 + frame) % 128);
  }
}

// The settings in a file of their own; the library from the source tree's script folders.
bool StartShippedModule(std::string* settingsPath) {
  char folder[] = "/tmp/ravlo-bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  *settingsPath = std::string(folder) + "/ravlo.ini";
  FILE* f = std::fopen(settingsPath->c_str(), "w");
  if (f == nullptr) return false;
  std::fputs(kSettings, f);
  std::fclose(f);
  if (chdir(RAVLO_SOURCE_DIR) != 0) return false;
  ResetModuleState();
  PlatformUseRealClock();
  moduleRecord.StartModule();
  moduleRecord.ReadSettings(settingsPath->c_str());
  return true;
}

double Percentile(std::vector<double> times, double p) {
  std::sort(times.begin(), times.end());
  return times[static_cast<size_t>(p * static_cast<double>(times.size() - 1))];
}

void BM_WholeFrame(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)),
                height = static_cast<int32_t>(state.range(1));
  SetWorkerPoolLimit(static_cast<int32_t>(state.range(2)));
  std::string settingsPath;
  if (!StartShippedModule(&settingsPath)) return state.SkipWithError("cannot set up the module");
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  AudioFrame audio{};
  int k = 0;
  // The splash and the first fade, untimed.
  while (!moveState.schedule.ready || moveState.schedule.fading) {
    FillAudio(k++, &audio);
    moduleRecord.RenderFrame(frame.data(), width, height, width, &audio);
  }
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (int i = 0; i < kTimedFrames; ++i) {
      FillAudio(k++, &audio);
      const auto start = std::chrono::steady_clock::now();
      moduleRecord.RenderFrame(frame.data(), width, height, width, &audio);
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
  }
  double sum = 0;
  for (double t : times) sum += t;
  state.counters["mean_ms"] = sum / static_cast<double>(times.size());
  state.counters["p90_ms"] = Percentile(times, 0.90);
  state.counters["p99_ms"] = Percentile(times, 0.99);
  state.counters["threads"] = WorkerPoolThreads();
  moduleRecord.StopModule();
  ResetModuleState();
  SetWorkerPoolLimit(0);
  std::remove(settingsPath.c_str());
}
BENCHMARK(BM_WholeFrame)
    ->ArgNames({"w", "h", "threads"})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({640, 480, 1})
    ->Args({640, 480, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Splash frames as a host sees them at start-up and after every change of size once the first map
// is filled: the picture cleared, the splash stamped into it, the waveforms and particles drawn
// over it and the frame written, on one thread. The virtual clock stands still, so that the first
// map is filled on the first, untimed frame and the splash never ends. Arguments: width, height.
void BM_SplashFrame(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)),
                height = static_cast<int32_t>(state.range(1));
  SetWorkerPoolLimit(1);
  std::string settingsPath;
  if (!StartShippedModule(&settingsPath)) return state.SkipWithError("cannot set up the module");
  PlatformUseVirtualClock(1000);
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  AudioFrame audio{};
  int k = 0;
  for (; k < 3; ++k) {
    FillAudio(k, &audio);
    moduleRecord.RenderFrame(frame.data(), width, height, width, &audio);
  }
  for (auto _ : state) {
    FillAudio(k++, &audio);
    moduleRecord.RenderFrame(frame.data(), width, height, width, &audio);
  }
  if (moveState.schedule.ready) state.SkipWithError("the splash ended");
  moduleRecord.StopModule();
  ResetModuleState();
  PlatformUseRealClock();
  SetWorkerPoolLimit(0);
  std::remove(settingsPath.c_str());
}
BENCHMARK(BM_SplashFrame)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
