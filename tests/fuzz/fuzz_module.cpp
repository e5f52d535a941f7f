// Fuzz target of the whole module: the input is four scripts, one of each kind, and a few audio
// bytes, separated by NUL bytes (a missing part is a missing script, or silence). The scripts are
// written to the four folders of a private directory, and the module loads them the way a host
// starts it, then renders 30 frames of a small picture on the virtual clock with audio made from
// the bytes: the library scan, every kind's binding, per-pixel, per-point and per-particle
// variables, flags and drawing. No frame may take longer than its work budget allows; one that
// does is a finding.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"

namespace {

constexpr int kFrames = 30;
constexpr int kWidth = 48;
constexpr int kHeight = 36;
// A frame of this picture costs well under a millisecond, and even the worst a budget allows (four
// scripts using all of their pools and every evaluation its allowance) is a small fraction of a
// second under the sanitizers; a frame beyond this has escaped its budget.
constexpr double kLongestFrameSeconds = 2.0;

const char* const kScriptFiles[4] = {"Moves/fuzz.rms", "Color/fuzz.rcs", "WaveForm/fuzz.rws",
                                     "Particle/fuzz.rps"};

// Scripts rotate every second and particles start at once, so that 30 frames see fades and slots.
const char kSettings[] =
    "[ravlo]\n"
    "Movemap Hold Time (1/10ths of seconds)=10\n"
    "Movemap Fade Time (1/10ths of seconds)=10\n"
    "Colormap Hold Time (1/10ths of seconds)=10\n"
    "Waveform Hold Time (1/10ths of seconds)=10\n"
    "Particle Hold Time (1/10ths of seconds)=10\n"
    "Particle Chance per Frame (0-100)=100\n"
    "Show Titles (True-False)=False\n"
    "Debug Scripts (True-False)=False\n";

void DropEcho(const char*, void*) {}
void DropWarning(const char*, const char*, void*) {}

std::string root;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

// The private directory with the four script folders, made once per process and removed at exit.
const std::string& Root() {
  if (!root.empty()) return root;
  char pattern[] = "/tmp/ravlo-fuzz-module-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  root = pattern;
  std::atexit(RemoveRoot);
  for (const char* folder : {"/Moves", "/Color", "/WaveForm", "/Particle"})
    mkdir((root + folder).c_str(), 0700);
  FILE* settings = std::fopen((root + "/fuzz.ini").c_str(), "wb");
  if (settings == nullptr) std::abort();
  std::fputs(kSettings, settings);
  std::fclose(settings);
  return root;
}

// Splits the input at NUL bytes into the four scripts and the audio bytes.
std::vector<std::string> Parts(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(5);
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part < 4) {
      ++part;
      continue;
    }
    parts[part] += static_cast<char>(data[i]);
  }
  return parts;
}

void WriteScripts(const std::vector<std::string>& parts) {
  for (int kind = 0; kind < 4; ++kind) {
    const std::string path = Root() + "/" + kScriptFiles[kind];
    unlink(path.c_str());
    if (parts[kind].empty()) continue;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(parts[kind].data(), 1, parts[kind].size(), file);
    std::fclose(file);
  }
}

// The audio of frame k: the bytes repeated through the waveforms and spectra, shifted per frame.
void FillAudio(const std::string& bytes, int k, AudioFrame* audio) {
  auto at = [&](size_t i) -> int8_t {
    return bytes.empty()
               ? 0
               : static_cast<int8_t>(bytes[(i + static_cast<size_t>(k) * 7) % bytes.size()]);
  };
  for (size_t i = 0; i < 512; ++i) {
    audio->leftWave[i] = at(i);
    audio->rightWave[i] = at(i + 512);
  }
  for (size_t i = 0; i < 256; ++i) {
    audio->leftSpectrum[i] = at(i + 1024);
    audio->rightSpectrum[i] = at(i + 1280);
  }
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = Parts(data, size);
  WriteScripts(parts);
  char home[PATH_MAX];
  if (getcwd(home, sizeof home) == nullptr || chdir(Root().c_str()) != 0) std::abort();
  ResetModuleState();
  PlatformSetEchoHandler(DropEcho, nullptr);
  PlatformSetWarningHandler(DropWarning, nullptr);
  PlatformUseVirtualClock(1000);
  ModuleRecord* record = QueryModule();
  record->StartModule();
  record->ReadSettings((Root() + "/fuzz.ini").c_str());
  record->SetHostQuery(nullptr);
  std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight, 0);
  AudioFrame audio{};
  for (int k = 0; k < kFrames; ++k) {
    FillAudio(parts[4], k, &audio);
    PlatformSetVirtualTick(1000 + static_cast<uint32_t>(k) * 100);
    if (k == 20) record->OnClick();
    const double start = ThreadSeconds();
    record->RenderFrame(frame.data(), kWidth, kHeight, kWidth, &audio);
    if (ThreadSeconds() - start > kLongestFrameSeconds) {
      std::fprintf(stderr, "frame %d took %.3f s, beyond its work budget\n", k,
                   ThreadSeconds() - start);
      std::abort();
    }
  }
  record->StopModule();
  ResetModuleState();
  PlatformSetEchoHandler(nullptr, nullptr);
  PlatformSetWarningHandler(nullptr, nullptr);
  PlatformUseRealClock();
  if (chdir(home) != 0) std::abort();
  return 0;
}
