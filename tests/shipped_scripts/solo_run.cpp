// The solo run: one script alone in the module, on the virtual clock.
#include "tests/shipped_scripts/solo_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "layers/move/move_schedule.h"
#include "library/script_library.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "script/errors.h"

namespace fs = std::filesystem;

// Runs one script by itself in a throwaway scripts root. The constructor writes the files, makes
// that folder the working directory and starts the module; each rendered frame then sets the
// virtual clock, makes its audio and draws into the host frame. Frames may be rendered only once
// started() is true, because the module record is null until then. The working directory, clock,
// handlers and module state belong to the whole process, so two runs must not overlap.
const char kQuietWaveform[] = "// Draws nothing.\n(declare init (set $paths 1))\n";

namespace {

// Particles start on the first frame and fade in quickly; script errors are shown (and heard).
const char kSoloSettings[] =
    "[ravlo]\n"
    "Particle Chance per Frame (0-100)=100\n"
    "Particle Fade Time (1/10ths of seconds)=10\n"
    "Debug Scripts (True-False)=True\n";

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Silences the notices that debugging shows; the errors are heard through the error hook.
void IgnoreNotice(const char*, const char*, void*) {}

}  // namespace

// Each early return leaves started_ false, and home_ and root_ record how far the setup got, which
// tells the destructor what to undo.
SoloRun::SoloRun(const ScriptKindInfo& kind, const std::string& fileName, const std::string& text)
    : kind_(kind.kind), frame_(static_cast<size_t>(kSoloWidth) * kSoloHeight, 0) {
  ResetModuleState();
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return;
  home_ = cwd;
  std::string pattern = (fs::temp_directory_path() / "ravlo-solo-XXXXXX").string();
  // mkdtemp replaces the trailing X characters in place, so it needs a writable string, and root_
  // takes the name only on success.
  if (mkdtemp(pattern.data()) == nullptr) return;
  root_ = pattern;
  // The folders must exist before the scripts are written, since an ofstream creates no
  // directories.
  for (const ScriptKindInfo& each : kScriptKinds)
    fs::create_directory(fs::path(root_) / each.folder);
  WriteFile(fs::path(root_) / kind.folder / fileName, text);
  if (kind.kind == ScriptKind::Particle)
    WriteFile(fs::path(root_) / "WaveForm" / "quiet.rws", kQuietWaveform);
  const fs::path settingsPath = fs::path(root_) / "settings.ini";
  WriteFile(settingsPath, kSoloSettings);
  if (chdir(root_.c_str()) != 0) return;

  SetScriptErrorHook(HearError, this);
  PlatformSetWarningHandler(IgnoreNotice, nullptr);
  PlatformUseVirtualClock(kSoloStartTick);
  record_ = QueryModule();
  record_->StartModule();
  record_->ReadSettings(settingsPath.string().c_str());
  started_ = true;
}

SoloRun::~SoloRun() {
  // Step out of the temporary folder before it is deleted below.
  if (!home_.empty()) {
    EXPECT_EQ(chdir(home_.c_str()), 0);
  }
  PlatformSetWarningHandler(nullptr, nullptr);
  PlatformUseRealClock();
  ResetModuleState();
  std::error_code ignored;
  if (!root_.empty()) fs::remove_all(root_, ignored);
}

void SoloRun::HearError(const ScriptErrorReport& report, void* context) {
  // Reports of other kinds, such as compile errors, are dropped here.
  if (report.kind != ScriptErrorKind::Runtime) return;
  static_cast<SoloRun*>(context)->runtimeErrors_.push_back(report.message);
}

void SoloRun::RenderFrames(int count) {
  AudioFrame audio;
  for (int i = 0; i < count; ++i) {
    // The tick follows the total of frames over all calls, so splitting a run into several calls
    // changes nothing: frame 0 is at 100000, frame 20 at 101000.
    PlatformSetVirtualTick(kSoloStartTick +
                           static_cast<uint32_t>(framesRendered_) * kSoloFrameMilliseconds);
    SyntheticAudio(framesRendered_, audio);
    record_->RenderFrame(frame_.data(), kSoloWidth, kSoloHeight, kSoloWidth, &audio);
    ++framesRendered_;
  }
}

// The move display name names the script whose map is in use from the frame on which the first
// map replaces the splash; before that it is unset or "None".
bool SoloRun::RenderUntilMapInUse(int maxFrames) {
  // The default of 80 frames gives the splash 4 virtual seconds.
  for (int i = 0; i < maxFrames; ++i) {
    RenderFrames(1);
    if (DisplayName(ScriptKind::Move) != nullptr &&
        std::string(DisplayName(ScriptKind::Move)) != "None")
      return true;
  }
  return false;
}

bool SoloRun::LibraryHoldsOnly(const std::string& fileName) const {
  const ScriptList& list = scriptLists[static_cast<int>(kind_)];
  return list.count == 1 && list.scripts[0]->name != nullptr && fileName == list.scripts[0]->name;
}

uint8_t* SoloRun::picture() const { return intensityBuffers.front; }

void SyntheticAudio(int frameNumber, AudioFrame& audio) {
  const double k = frameNumber;
  // Three loud frames in every ten: 150 ms of each 500 ms.
  const double beat = (frameNumber % 10) < 3 ? 1.0 : 0.4;
  const double turn = 2.0 * M_PI / 512.0;
  for (int i = 0; i < 512; ++i) {
    // The left amplitudes sum to 0.84, so a sample stays within 101 of zero and fits int8_t.
    const double left = 0.5 * std::sin(turn * 3 * i + 0.3 * k) +
                        0.22 * std::sin(turn * 17 * i + 0.9 * k) +
                        0.12 * std::sin(turn * 97 * i + k);
    const double right = 0.45 * std::sin(turn * 5 * i + 0.2 * k + 1) +
                         0.2 * std::sin(turn * 23 * i - 0.7 * k) +
                         0.12 * std::sin(turn * 89 * i - k);
    audio.leftWave[i] = static_cast<int8_t>(std::lround(beat * left * 120));
    audio.rightWave[i] = static_cast<int8_t>(std::lround(beat * right * 120));
  }
  for (int b = 0; b < 256; ++b) {
    const double level = beat * 110 * std::exp(-b / 24.0) + 10 * (1 + std::sin(0.37 * b + k));
    // On the beat, bin 0 can reach 110 + 20 = 130, hence the cap at 127.
    const long clamped = std::lround(std::fmin(127.0, std::fmax(0.0, level)));
    audio.leftSpectrum[b] = static_cast<int8_t>(clamped);
    audio.rightSpectrum[b] = static_cast<int8_t>(std::lround(clamped * 0.85));
  }
}
