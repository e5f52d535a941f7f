// The module record, its seven entry points, and the fixed order of the per-frame work.
#include "module/module_record.h"

#include "audio/audio_features.h"
#include "layers/color/palette_schedule.h"
#include "layers/move/move_schedule.h"
#include "layers/particle/particles.h"
#include "layers/waveform/waveform_schedule.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"
#include "module/random.h"
#include "module/settings.h"
#include "module/worker_pool.h"
#include "platform/platform.h"
#include "script/script.h"
#include "text/overlays.h"

// Doubles must be computed in SSE2 registers on 32-bit x86, as on x86-64, not in the x87 unit's
// wider ones, so that the pictures are the same bit for bit on both.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "the 32-bit build needs -msse2 -mfpmath=sse"
#endif

const char kModuleCredit[] = RAVLO_CREDIT;

int startedOnce = 0;

namespace {

int32_t RAVLO_CDECL StartModule() {
  if (startedOnce) return 1;
  startedOnce = 1;
  SeedRandom(PlatformTick());
  LoadScriptLibrary();
  return 1;
}

// A host that hands over no audio record gets silence rather than a crash.
const AudioFrame kSilence{};

// Every frame runs every step, in this order; each step's header names it by its number here.
// What steps 6 and 7 draw, and what 9 and 10 burn in, is what step 5 of the next frame moves and
// darkens.
int32_t RAVLO_CDECL RenderFrame(uint32_t* frame, int32_t width, int32_t height, int32_t pitch,
                                const AudioFrame* audio) {
  if (audio == nullptr) audio = &kSilence;
  RecordFrameGeometry(frame, width, height, pitch, audio, settings.letterBoxPercent);  // 1
  ComputeAudioFeatures(audio->leftWave, audio->rightWave, audio->leftSpectrum,
                       audio->rightSpectrum);  // 2
  UpdateRowTable();                            // 3
  AdvancePaletteSchedule();                    // 4
  ApplyMoveMap();                              // 5
  StepWaveforms();                             // 6
  StepParticles();                             // 7
  WriteFrame();                                // 8
  DrawSongTitle();                             // 9
  DrawScriptNames();                           // 10
  return 1;
}

int32_t RAVLO_CDECL WriteSettings(const char* path) { return WriteSettingsFile(path); }

int32_t RAVLO_CDECL ReadSettings(const char* path) { return ReadSettingsFile(path); }

// Stops the worker threads (here, where the host calls in, never in the library's entry point);
// releases nothing: scripts, buffers, maps and surfaces stay until the library is unloaded. A
// later frame starts the workers again.
int32_t RAVLO_CDECL StopModule() {
  StopWorkerPool();
  return 1;
}

int32_t RAVLO_CDECL OnClick() {
  ToggleScriptNames();
  return 1;
}

int32_t RAVLO_CDECL SetHostQuery(HostQuery* query) {
  StoreHostQuery(query);
  return 0;
}

char moduleName[] = "ravlo :: " RAVLO_CREDIT;

}  // namespace

ModuleRecord moduleRecord = {
    2,          moduleName, 3,           StartModule, RenderFrame, WriteSettings, ReadSettings,
    StopModule, OnClick,    SetHostQuery};

void ResetModuleState() {
  startedOnce = 0;
  StopWorkerPool();
  ResetFrameState();
  ResetIntensityBuffers();
  ResetSettings();
  ResetRandomState();
  ResetScriptState();
  ResetLibraryState();
  // The folders the library's scans entered are the platform side's to remember.
  PlatformResetDirectoryState();
  ResetAudioState();
  ResetColorState();
  ResetMoveState();
  ResetWaveformState();
  ResetParticleState();
  ResetTextState();
}
