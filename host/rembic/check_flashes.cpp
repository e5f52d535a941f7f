// The flash probe. The script's text is written into a scripts folder of its own, the module is
// started there on the virtual clock and renders a small picture of the beat, and every frame goes
// through the flash measure.
#include "host/rembic/check_flashes.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/common/flash_measure.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "script/errors.h"

namespace fs = std::filesystem;

namespace {

// Five seconds at 20 frames a second, the beat on every fourth frame (five beats a second, as fast
// as dance music's eighth notes): past the start-up splash and long enough for the window.
constexpr int kFlashProbeFps = 20;
constexpr int kFlashProbeFrames = 100;
constexpr int kFlashProbeBeatFrames = 4;
// Small enough to run in a blink, large enough that the measure sees the picture whole.
constexpr int kFlashProbeWidth = 96;
constexpr int kFlashProbeHeight = 72;

// Titles off, particles at once, and nothing rotating away from the script.
const char kProbeSettings[] =
    "[ravlo]\n"
    "Show Titles (True-False)=False\n"
    "Particle Chance per Frame (0-100)=100\n"
    "Movemap Hold Time (1/10ths of seconds)=36000\n"
    "Colormap Hold Time (1/10ths of seconds)=36000\n"
    "Waveform Hold Time (1/10ths of seconds)=36000\n"
    "Particle Hold Time (1/10ths of seconds)=36000\n"
    "Debug Scripts (True-False)=False\n";

// A low tone loud on the beat and soft between, with spectra whose bass rises with it.
void BeatAudio(int frame, AudioFrame* audio) {
  const bool beat = frame % kFlashProbeBeatFrames == 0;
  const double loudness = beat ? 110 : 30;
  for (int i = 0; i < 512; ++i) {
    const double tone = loudness * std::sin(i * 2 * 3.141592653589793 * 3 / 512);
    audio->leftWave[i] = static_cast<int8_t>(std::lround(tone));
    audio->rightWave[i] = static_cast<int8_t>(std::lround(0.8 * tone));
  }
  for (int i = 0; i < 256; ++i) {
    const double level = i < 24 ? (beat ? 120 : 40) : 60 - i / 5.0;
    audio->leftSpectrum[i] = static_cast<int8_t>(level);
    audio->rightSpectrum[i] = static_cast<int8_t>(level * 0.9);
  }
}

// Renders the probe in the folder (which holds the script in its kind's folder) and measures it
// into *measure.
void RunModuleIn(const fs::path& root, FlashMeasure* measure) {
  ResetFlashMeasure(measure, kFlashProbeWidth, kFlashProbeHeight);
  std::ofstream(root / "probe.ini", std::ios::binary) << kProbeSettings;
  ResetModuleState();
  std::error_code error;
  const fs::path home = fs::current_path(error);
  fs::current_path(root, error);
  SetScriptErrorHook(nullptr, nullptr);
  PlatformUseVirtualClock(0);
  ModuleRecord* record = QueryModule();
  record->StartModule();
  record->ReadSettings((root / "probe.ini").c_str());
  record->SetHostQuery(nullptr);
  std::vector<uint32_t> frame(static_cast<size_t>(kFlashProbeWidth) * kFlashProbeHeight);
  AudioFrame audio{};
  for (int k = 0; k < kFlashProbeFrames; ++k) {
    PlatformSetVirtualTick(static_cast<uint32_t>(k * 1000 / kFlashProbeFps));
    BeatAudio(k, &audio);
    record->RenderFrame(frame.data(), kFlashProbeWidth, kFlashProbeHeight, kFlashProbeWidth,
                        &audio);
    MeasureFlashFrame(measure, frame.data(), kFlashProbeWidth,
                      static_cast<double>(k) / kFlashProbeFps);
  }
  PlatformUseRealClock();
  ResetModuleState();
  fs::current_path(home, error);
}

// "5.0 general flashes (1.20-2.20 s)"
std::string Worst(const FlashHistory& history, const char* kind) {
  char text[96];
  std::snprintf(text, sizeof text, "%.1f %s flashes", history.worst, kind);
  std::string worst = text;
  if (history.worst <= 0) return worst;
  std::snprintf(text, sizeof text, " (%.2f-%.2f s)", std::fmax(0.0, history.worstEnd - 1),
                history.worstEnd);
  return worst + text;
}

}  // namespace

std::vector<CheckWarning> FlashWarnings(const std::string& text, const CheckKind& kind, int line) {
  std::string pattern = (fs::temp_directory_path() / "rembic-flashes-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const fs::path root = pattern;
  const char* folders[] = {"Moves", "Color", "WaveForm", "Particle"};
  const fs::path folder = root / folders[static_cast<int>(kind.kind)];
  std::error_code error;
  fs::create_directory(folder, error);
  std::ofstream(folder / (std::string("probe") + kind.extension), std::ios::binary) << text;
  FlashMeasure measure;
  RunModuleIn(root, &measure);
  fs::remove_all(root, error);
  const FlashHistory& general = measure.history[kGeneralFlash];
  const FlashHistory& red = measure.history[kRedFlash];
  if (general.worst <= kMostFlashesPerSecond && red.worst <= kMostFlashesPerSecond) return {};
  return {{line,
           "probe: alone in the module on a beat of five a second, the picture flashes more "
           "than 3 times in a second, too often for viewers sensitive to flashing: worst " +
               Worst(general, "general") + ", " + Worst(red, "red") +
               " (see \"Safe to watch\" in docs/scripts.md)"}};
}
