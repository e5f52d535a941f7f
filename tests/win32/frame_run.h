// What the Windows test host under Wine and its native counterpart share: a host frame with guard
// pixels around it, the synthetic audio, the frame hash, and the run whose frames must come out the
// same on both platforms when the module runs on the host's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "module/module_record.h"

// A module on the host's clock: its record and the two clock functions of the test variant, and
// for the timing run and the map hashes the whole-map fills of map_fills.h (null where not
// needed).
struct ClockedModule {
  ModuleRecord* record;
  void(RAVLO_CDECL* useHostClock)(uint32_t tick);  // from now on the module's tick is the host's
  void(RAVLO_CDECL* setTick)(uint32_t tick);
  int32_t(RAVLO_CDECL* moveScriptCount)();
  int32_t(RAVLO_CDECL* fillMoveMap)(int32_t index);
  uint64_t(RAVLO_CDECL* hashMoveMap)();
  void(RAVLO_CDECL* limitWorkers)(int32_t threads);  // the worker pool's thread limit (0: machine)
};

// The host's frame inside a larger block: guard rows above and below, and pitch - width guard
// pixels at the end of every row. Every guard pixel holds kGuardPixel, which the module, writing
// 0x00RRGGBB colours, can never produce.
constexpr uint32_t kGuardPixel = 0xA5C3E1F7u;
constexpr int32_t kGuardRows = 2;
struct GuardedFrame {
  uint32_t* block;
  uint32_t* pixels;  // the first pixel of the host frame
  int32_t width;
  int32_t height;
  int32_t pitch;  // in pixels
};
bool MakeGuardedFrame(GuardedFrame* frame, int32_t width, int32_t height, int32_t pitch);
void FreeGuardedFrame(GuardedFrame* frame);
// The number of guard pixels that no longer hold kGuardPixel.
long CountTouchedGuards(const GuardedFrame& frame);
// FNV-1a over the width x height pixels of the frame, row by row.
uint64_t HashFrame(const GuardedFrame& frame);

// Deterministic audio for a frame: two waveforms and two spectra that change from frame to frame.
void FillTestAudio(int32_t frameIndex, AudioFrame* audio);

bool WriteTextFile(const char* path, const char* text);

// The settings of the run: short hold and fade times, so that every layer changes scripts and
// fades several times; particles likely; a letterbox; no titles, so that no text reaches the frames
// that are compared (the rasterisers of the two platforms draw different glyphs).
extern const char kSameResultSettings[];

// The run: the module on the host's clock from a tick shortly before the 32-bit wrap, the settings
// above from settingsPath, scripts from the current directory, frames of two sizes. Writes one line
// "width height tick hash" per frame that comes after the splash of its size (the splash shows
// text); the frames during the splash are left out. Returns the number of lines, or -1 when a guard
// pixel was touched or the settings could not be written.
int RunSameResultFrames(const ClockedModule& module, const char* settingsPath, FILE* out);
// The speed of the same module on both platforms, with the same settings at 640 x 480, printed as
// one line: the mean time of the splash frames, and apart from it the first frame (which fills the
// first move map and pays what is done once: buffers, the text raster, and under Wine the first use
// of its drawing system) and the mean of the others; the mean and median of the 600 frames after
// them; and whole move maps filled at the picture's map size from every move script of the
// library, their mean and median. For measuring by hand; no test asserts a time.
int RunTimedFrames(const ClockedModule& module, const char* settingsPath, FILE* out);
// The same module's frames at 1920 x 1080 on one thread (the worker pool limited to it), after the
// splash: one line with the mean and median of 300 frames. For measuring the two platforms side
// by side by hand, each pinned to one core; no test asserts a time.
int RunTimedFullHdFrames(const ClockedModule& module, const char* settingsPath, FILE* out);
// The maps of every move script of the library, filled whole at 640 x 480 after the splash on the
// same settings: one line "index hash" per script whose map could be completed. Returns the number
// of lines, or -1 when the settings could not be written or the module lacks the fills.
int RunMapHashes(const ClockedModule& module, const char* settingsPath, FILE* out);
