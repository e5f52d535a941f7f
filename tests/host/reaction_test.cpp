// The reaction measure: its parts on input whose answer is known, ravlo-render --react on two
// scripts made to react and to ignore the music, and the shipped library's own figures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "host/common/reaction.h"
#include "host_test_support.h"

namespace {

constexpr int kFps = 30;

// Silence with a short burst of noise every half second, from 0.25 s on.
AudioSource ClickTrack(double seconds) {
  AudioSource source;
  source.sampleRate = 44100;
  size_t count = static_cast<size_t>(seconds * source.sampleRate);
  source.left.assign(count, 0.0f);
  uint32_t noise = 1;
  for (size_t n = 0; n < count; ++n) {
    double t = static_cast<double>(n) / source.sampleRate;
    double sinceClick = std::fmod(t + 0.25, 0.5);
    noise = noise * 1664525u + 1013904223u;
    if (sinceClick < 0.02) source.left[n] = static_cast<float>((noise >> 8) / 8388608.0 - 1.0);
  }
  source.right = source.left;
  return source;
}

// The figures of one line of the --react table, by its script column.
struct TableLine {
  double beatRatio;
  double correlation;
  double flashes;  // the worst general and red flashes within a second
  double redFlashes;
};
std::map<std::string, TableLine> ReadTable(const std::string& out) {
  std::map<std::string, TableLine> table;
  std::vector<std::string> lines = Lines(out);
  for (size_t i = 2; i < lines.size(); ++i) {
    std::string line = lines[i];
    // The name may hold a space ("whole library"); the figures are the last six columns.
    std::istringstream in(line.substr(28));
    TableLine figures{NAN, NAN, NAN, NAN};
    int lag, onsets;
    in >> figures.beatRatio >> figures.correlation >> lag >> onsets >> figures.flashes >>
        figures.redFlashes;
    std::string name = line.substr(0, line.find_last_not_of(' ', 27) + 1);
    table[name] = figures;
  }
  return table;
}

}  // namespace

TEST(Reaction, PictureChangeIsTheMeanOverAllChannels) {
  // Two pixels of a row of pitch 3: the first differs by 30 in red and 6 in blue, the second not
  // at all, and the pixel past the width would count 255 if it were read.
  const uint32_t before[3] = {0x000000, 0x808080, 0x000000};
  const uint32_t after[3] = {0x1E0006, 0x808080, 0xFFFFFF};
  EXPECT_DOUBLE_EQ(PictureChange(before, after, 2, 1, 3), 36.0 / 6);
  EXPECT_DOUBLE_EQ(PictureChange(before, before, 2, 1, 3), 0.0);
}

TEST(Reaction, OnsetsAreTheClicksOfAClickTrack) {
  AudioSource clicks = ClickTrack(4.0);
  std::vector<double> strength = OnsetStrength(clicks, kFps, 4 * kFps);
  std::vector<bool> onsets = PickOnsets(strength, kFps);
  std::vector<int> found;
  for (size_t k = 0; k < onsets.size(); ++k)
    if (onsets[k]) found.push_back(static_cast<int>(k));
  // Clicks at 0.25, 0.75, ... 3.75 s: frames 7.5, 22.5, ... each found once, on one side.
  ASSERT_EQ(found.size(), 8u);
  for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], 7.5 + 15.0 * i, 1.0) << i;
  // Silence has no onsets at all.
  AudioSource silence = clicks;
  std::fill(silence.left.begin(), silence.left.end(), 0.0f);
  silence.right = silence.left;
  std::vector<bool> none = PickOnsets(OnsetStrength(silence, kFps, 4 * kFps), kFps);
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
}

TEST(Reaction, FiguresOfAPictureThatAnswersAndOfOneThatIgnores) {
  AudioSource clicks = ClickTrack(10.0);
  std::vector<double> strength = OnsetStrength(clicks, kFps, 10 * kFps);
  std::vector<bool> onsets = PickOnsets(strength, kFps);
  // One picture changes by 5 one frame after each onset and by 1 elsewhere; the other changes by
  // an amount that has nothing to do with the audio.
  std::vector<double> answering(strength.size(), 1.0), ignoring(strength.size());
  uint32_t state = 7;
  for (size_t k = 0; k < strength.size(); ++k) {
    if (onsets[k] && k + 1 < answering.size()) answering[k + 1] = 5.0;
    state = state * 1664525u + 1013904223u;
    ignoring[k] = 1.0 + (state >> 8) / 16777216.0;
  }
  ReactionFigures answer = MeasureReaction(strength, answering, kFps);
  EXPECT_EQ(answer.lag, 1);
  EXPECT_NEAR(answer.beatRatio, 5.0, 1e-9);
  EXPECT_GT(answer.correlation, 0.9);
  ReactionFigures ignore = MeasureReaction(strength, ignoring, kFps);
  EXPECT_NEAR(ignore.beatRatio, 1.0, 0.2);
  EXPECT_LT(std::fabs(ignore.correlation), 0.25);
  // A picture that never changes has no correlation to give, and too short a run no figures.
  EXPECT_TRUE(std::isnan(
      MeasureReaction(strength, std::vector<double>(strength.size(), 2.0), kFps).correlation));
  EXPECT_TRUE(std::isnan(MeasureReaction({0, 1, 0}, {0, 1, 0}, kFps).beatRatio));
}

// Two waveform scripts on the demo track: one lights the whole picture on each rise of the
// spectrum, the other turns a line with the clock and never looks at the audio.
TEST(Reaction, ReactMeasuresAScriptThatFlashesAndOneThatIgnoresTheMusic) {
  TemporaryFolder folder;
  for (const char* f : {"scripts", "scripts/WaveForm"}) mkdir(folder.File(f).c_str(), 0755);
  WriteFile(
      folder.File("scripts/WaveForm/flash.rws"),
      "(declare init (set $paths 15) (set $steps 32))\n"
      "(declare newline\n"
      "  (set $e 0)\n"
      "  (loop $k 0 15 (+= $e (lspect (* $k $k 0.0039))))\n"
      "  (set $rise (pos (- $e $last)))\n"
      "  (set $last $e))\n"
      "(declare waveform\n"
      "  (loop $p 0 14 (block\n"
      "    (set $y (- (* $p 0.14) 0.98))\n"
      "    (case $p 0 (set $y0 $y) 1 (set $y1 $y) 2 (set $y2 $y) 3 (set $y3 $y) 4 (set $y4 $y)\n"
      "      5 (set $y5 $y) 6 (set $y6 $y) 7 (set $y7 $y) 8 (set $y8 $y) 9 (set $y9 $y)\n"
      "      10 (set $y10 $y) 11 (set $y11 $y) 12 (set $y12 $y) 13 (set $y13 $y) (set $y14 $y))))\n"
      "  (set $x (- (* $step 2) 1))\n"
      "  (set $x0 $x) (set $x1 $x) (set $x2 $x) (set $x3 $x) (set $x4 $x) (set $x5 $x)\n"
      "  (set $x6 $x) (set $x7 $x) (set $x8 $x) (set $x9 $x) (set $x10 $x) (set $x11 $x)\n"
      "  (set $x12 $x) (set $x13 $x) (set $x14 $x)\n"
      "  (set $f (- 1 (clamp (* $rise 2) 0 1)))\n"
      "  (set $fade0 $f) (set $fade1 $f) (set $fade2 $f) (set $fade3 $f) (set $fade4 $f)\n"
      "  (set $fade5 $f) (set $fade6 $f) (set $fade7 $f) (set $fade8 $f) (set $fade9 $f)\n"
      "  (set $fade10 $f) (set $fade11 $f) (set $fade12 $f) (set $fade13 $f) (set $fade14 $f))\n");
  WriteFile(folder.File("scripts/WaveForm/ignore.rws"),
            "(declare init (set $steps 64))\n"
            "(declare waveform\n"
            "  (set $x0 (* (- $step 0.5) (cos (* $time 2))))\n"
            "  (set $y0 (* (- $step 0.5) (sin (* $time 2)))))\n");
  ProgramResult r = RunRender(folder, {"--scripts", folder.File("scripts"), "--react", "--seconds",
                                       "8", "--size", "64x48"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, TableLine> table = ReadTable(r.out);
  ASSERT_EQ(table.size(), 3u) << r.out;
  EXPECT_GT(table["WaveForm/flash"].beatRatio, 2.0) << r.out;
  EXPECT_GT(table["WaveForm/flash"].correlation, 0.5) << r.out;
  EXPECT_NEAR(table["WaveForm/ignore"].beatRatio, 1.0, 0.15) << r.out;
  EXPECT_LT(table["WaveForm/ignore"].correlation, 0.2) << r.out;
  // Lighting the whole picture on every onset of the demo track, four a second, breaks the flash
  // rule; a line that turns does not.
  EXPECT_GT(table["WaveForm/flash"].flashes, 3.0) << r.out;
  EXPECT_EQ(table["WaveForm/ignore"].flashes, 0.0) << r.out;
  EXPECT_EQ(table.count("whole library"), 1u) << r.out;
  EXPECT_EQ(r.err.find("no onsets"), std::string::npos) << r.err;
  // A run within the start-up that is left out measures nothing, and says why.
  ProgramResult brief = RunRender(folder, {"--scripts", folder.File("scripts"), "--react",
                                           "--seconds", "1", "--size", "64x48"});
  EXPECT_EQ(brief.status, 0) << brief.err;
  EXPECT_NE(brief.err.find("no onsets to measure against: the first 2 s"), std::string::npos)
      << brief.err;
  // Without audio to find the onsets in there is nothing to measure.
  WriteFile(folder.File("a.bin"), std::string(1540, '\0'));
  ProgramResult records = RunRender(folder, {"--react", "--audio-frames", folder.File("a.bin")});
  EXPECT_EQ(records.status, 2);
  EXPECT_NE(records.err.find("--react needs audio"), std::string::npos) << records.err;
}

// The shipped library follows the music, and keeps the flash rule while it does: as a whole, and
// every script alone (move scripts, which read no audio, together with the rest of the library),
// on the demo track and on a real
// recording: "dtox3monomix.ogg", a game soundtrack of the Debian package wordwarvi-sound
// (CC BY-SA 3.0), which ./build.sh test installs. Short excerpts at a small size keep this cheap.
TEST(Reaction, TheShippedLibraryReactsToTheDemoAndToARealRecording) {
  const std::string recording = "/usr/share/wordwarvi/sounds/dtox3monomix.ogg";
  struct stat status;
  if (stat(recording.c_str(), &status) != 0)
    GTEST_SKIP() << recording
                 << " is missing: apt-get install wordwarvi-sound (./build.sh test does)";
  TemporaryFolder folder;
  for (const std::string& audio : {std::string(), recording}) {
    std::vector<std::string> args = {"--scripts", RAVLO_SOURCE_DIR, "--react", "--seconds",
                                     "12",        "--size",         "160x120"};
    if (!audio.empty()) args.insert(args.end(), {"--audio", audio});
    ProgramResult r = RunRender(folder, args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, TableLine> table = ReadTable(r.out);
    ASSERT_EQ(table.count("whole library"), 1u) << r.out;
    EXPECT_GE(table["whole library"].beatRatio, 1.5) << r.out;
    EXPECT_GE(table["whole library"].correlation, 0.3) << r.out;
    // Every script stays within the flash rule while it reacts: at most three general and three
    // red flashes in any one second.
    for (const auto& [name, figures] : table) {
      const std::string where = audio.empty() ? " on the demo track" : " on " + audio;
      EXPECT_GE(figures.beatRatio, 1.15) << name << where;
      EXPECT_LE(figures.flashes, 3.0) << name << where;
      EXPECT_LE(figures.redFlashes, 3.0) << name << where;
    }
  }
}
