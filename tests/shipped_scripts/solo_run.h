// One script of the library alone in a module: a temporary script folder that holds only that
// script, the module started in it on the virtual clock, and frames rendered with a synthetic
// audio signal. What the picture then shows comes from that script and the built-in fallbacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/script_library.h"
#include "module/module_record.h"
#include "script/errors.h"
#include "tests/shipped_scripts/library_scripts.h"

// The picture is small so that the whole library renders in a few seconds.
constexpr int32_t kSoloWidth = 160;
constexpr int32_t kSoloHeight = 120;  // with the default letter box the picture is 160 x 120
constexpr uint32_t kSoloStartTick = 100000;
constexpr uint32_t kSoloFrameMilliseconds = 50;  // 20 frames a second

// A waveform script without a "waveform" block: it stands in for the built-in fallback when a
// particle script is tested, so that everything drawn after the splash comes from the particles.
extern const char kQuietWaveform[];

class SoloRun {
 public:
  // Writes the folder with the one script (text under fileName in the kind's folder), enters it,
  // and starts the module there.
  SoloRun(const ScriptKindInfo& kind, const std::string& fileName, const std::string& text);
  ~SoloRun();
  SoloRun(const SoloRun&) = delete;
  SoloRun& operator=(const SoloRun&) = delete;

  bool started() const { return started_; }
  // Whether the library of the script's kind holds that one script and nothing else: otherwise a
  // script that failed to compile would be stood in for by the built-in fallback.
  bool LibraryHoldsOnly(const std::string& fileName) const;
  void RenderFrames(int count);
  // Renders until the first move map has replaced the splash, at most maxFrames frames; returns
  // whether it did. On return the picture has been moved through a script's map once.
  bool RenderUntilMapInUse(int maxFrames = 80);

  const std::vector<uint32_t>& hostFrame() const { return frame_; }
  // The module's current picture (width x visible height intensities).
  uint8_t* picture() const;
  // Every runtime error the scripts raised, whatever the debug setting.
  const std::vector<std::string>& runtimeErrors() const { return runtimeErrors_; }

 private:
  static void HearError(const ScriptErrorReport& report, void* context);

  ScriptKind kind_;
  std::string home_;
  std::string root_;
  bool started_ = false;
  ModuleRecord* record_ = nullptr;
  int framesRendered_ = 0;
  std::vector<uint32_t> frame_;
  std::vector<std::string> runtimeErrors_;
};

// A deterministic stand-in for music: two channels of chords and a hiss with a beat every half
// second, and spectra whose bass rises on the beat.
void SyntheticAudio(int frameNumber, AudioFrame& audio);
