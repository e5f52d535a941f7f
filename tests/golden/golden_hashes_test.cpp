// The module's frames must not change by accident. tests/golden/library is a frozen copy of the
// script library as it stood when these hashes were taken; every script of it renders alone, and
// the whole copy renders with fast rotation, on the virtual clock with integer-made audio. The
// hashes of those runs are kept in tests/golden/hashes.txt. A change to the engine that alters any
// frame fails here and names the run. A change that is meant to alter frames writes the file again
// with
//   RAVLO_GOLDEN_WRITE=1 build/tests/golden/test_golden
// and says in its commit which runs changed and why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "tests/support/fast_rotation.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGoldenDir = fs::path(RAVLO_SOURCE_DIR) / "tests" / "golden";
const char* const kKindFolders[] = {"Moves", "Color", "WaveForm", "Particle"};

// Particles start at once and scripts rotate every second or two, so that the whole-library run
// passes through many scripts and fades.
const char kGoldenSettings[] = RAVLO_FAST_ROTATION_SETTINGS
    "Particle Chance per Frame (0-100)=100\n"
    "Letter Box Percentage (10-100)=75\n"
    "Show Titles (True-False)=False\n"
    "Debug Scripts (True-False)=False\n";

struct RunShape {
  int32_t width, height, pitch, frames;
  uint32_t startTick, frameMilliseconds;
};
// A script alone: past the 1.5 s splash and through its first map and a fade of the palette.
constexpr RunShape kSoloShape = {80, 60, 80, 90, 100000, 50};
// The whole library: an odd width inside a wider pitch, starting 4 s before the tick count wraps
// and crossing it; then a wider picture whose rows are long enough for every vector path.
constexpr RunShape kLibraryShapes[] = {{251, 167, 256, 400, 0xFFFFF000u, 20},
                                       {640, 360, 640, 150, 7, 33}};

// Audio made of integers only, so that the harness itself computes nothing in floating point:
// a saw and a triangle under a swell that peaks every 24 frames, and spectra that pulse with it.
void FillAudio(int32_t frame, AudioFrame* audio) {
  std::fill(std::begin(audio->hostWord), std::end(audio->hostWord), uint8_t{0});
  const int32_t phase = frame % 24;
  const int32_t swell = phase < 4 ? 32 : 32 - (phase - 4) * 3 / 2;  // 32 on the beat, 2 at its end
  for (int32_t i = 0; i < 512; ++i) {
    const int32_t saw = ((i * 7 + frame * 11) % 256) - 128;
    const int32_t t = (i * 3 + frame * 5) % 160;
    const int32_t triangle = (t < 80 ? t : 160 - t) * 3 - 120;
    audio->leftWave[i] = static_cast<int8_t>(saw * swell / 33);
    audio->rightWave[i] = static_cast<int8_t>(triangle * (40 - swell) / 40);
  }
  for (int32_t b = 0; b < 256; ++b) {
    audio->leftSpectrum[b] = static_cast<int8_t>((255 - b) * swell / 66);
    audio->rightSpectrum[b] = static_cast<int8_t>(((b * 13 + frame * 3) % 100) * swell / 32);
  }
}

uint64_t HashPixels(const std::vector<uint32_t>& frame, uint64_t hash) {
  for (uint32_t pixel : frame) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (pixel >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// Runs the module in folder `root` (holding the four script folders) and returns one hash over
// every frame of the run.
uint64_t RunModule(const fs::path& root, const RunShape& shape) {
  ResetModuleState();
  char home[PATH_MAX];
  if (getcwd(home, sizeof home) == nullptr || chdir(root.c_str()) != 0) return 0;
  const fs::path settings = root / "golden.ini";
  std::ofstream(settings, std::ios::binary) << kGoldenSettings;
  PlatformUseVirtualClock(shape.startTick);
  ModuleRecord* record = QueryModule();
  record->StartModule();
  record->ReadSettings(settings.c_str());
  record->SetHostQuery(nullptr);
  std::vector<uint32_t> frame(static_cast<size_t>(shape.pitch) * shape.height, 0);
  AudioFrame audio;
  uint64_t hash = 14695981039346656037ull;
  for (int32_t k = 0; k < shape.frames; ++k) {
    PlatformSetVirtualTick(shape.startTick + static_cast<uint32_t>(k) * shape.frameMilliseconds);
    FillAudio(k, &audio);
    record->RenderFrame(frame.data(), shape.width, shape.height, shape.pitch, &audio);
    hash = HashPixels(frame, hash);
  }
  EXPECT_EQ(chdir(home), 0);
  PlatformUseRealClock();
  ResetModuleState();
  return hash;
}

// Every run of the golden set, by name: "Moves/zoom.rms" for a script alone, "library@WxH" for all.
std::map<std::string, uint64_t> RunGoldenSet() {
  std::map<std::string, uint64_t> hashes;
  const fs::path library = kGoldenDir / "library";
  for (const char* folder : kKindFolders) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(library / folder))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      TempScriptRoot root;
      fs::copy_file(file, root.path() / folder / file.filename());
      hashes[std::string(folder) + "/" + file.filename().string()] =
          RunModule(root.path(), kSoloShape);
    }
  }
  TempScriptRoot whole;
  for (const char* folder : kKindFolders) fs::copy(library / folder, whole.path() / folder);
  for (const RunShape& shape : kLibraryShapes) {
    hashes["library@" + std::to_string(shape.width) + "x" + std::to_string(shape.height)] =
        RunModule(whole.path(), shape);
  }
  return hashes;
}

std::map<std::string, uint64_t> ReadHashes(const fs::path& path) {
  std::map<std::string, uint64_t> hashes;
  std::ifstream in(path);
  std::string name, hex;
  while (in >> name >> hex) hashes[name] = std::strtoull(hex.c_str(), nullptr, 16);
  return hashes;
}

void WriteHashes(const fs::path& path, const std::map<std::string, uint64_t>& hashes) {
  std::ofstream out(path);
  char hex[17];
  for (const auto& [name, hash] : hashes) {
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    out << name << ' ' << hex << '\n';
  }
}

TEST(GoldenFrames, FrozenLibraryRendersTheRecordedFrames) {
  const std::map<std::string, uint64_t> now = RunGoldenSet();
  const fs::path file = kGoldenDir / "hashes.txt";
  const char* write = std::getenv("RAVLO_GOLDEN_WRITE");
  if (write != nullptr && std::string(write) == "1") {
    WriteHashes(file, now);
    GTEST_SKIP() << "wrote " << file;
  }
  const std::map<std::string, uint64_t> recorded = ReadHashes(file);
  ASSERT_FALSE(recorded.empty()) << "no hashes in " << file;
  std::ostringstream changed;
  for (const auto& [name, hash] : recorded) {
    const auto found = now.find(name);
    if (found == now.end()) {
      changed << "  " << name << ": not run\n";
    } else if (found->second != hash) {
      changed << "  " << name << ": frames differ\n";
    }
  }
  for (const auto& [name, hash] : now) {
    if (recorded.count(name) == 0) changed << "  " << name << ": not recorded\n";
  }
  EXPECT_TRUE(changed.str().empty()) << "runs whose frames changed:\n" << changed.str();
}

}  // namespace
