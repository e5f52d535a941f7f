// gst-inspect-1.0 and gst-launch-1.0 as a user runs them: the element found from the build tree
// through GST_PLUGIN_PATH, as a visualisation, with its properties explained; the README's two
// lines for it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/common/host_files.h"
#include "host_test_support.h"
#include "pipeline_support.h"

namespace {

TEST(ElementRegistry, FindsTheElementFromTheBuildTree) {
  ProgramResult result = RunProgram({FindProgram("gst-inspect-1.0"), "ravlo"}, "",
                                    GstProgramEnvironment(BuildPluginFolder()));
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* needle :
       {"Klass                    Visualization", "format: BGRx",
        "render-size         : WIDTHxHEIGHT",
        "scripts             : Folder holding the script folders",
        "settings            : Settings file", "start-tick          : First value",
        "License                  MIT/X11"})
    EXPECT_NE(result.out.find(needle), std::string::npos) << needle << "\n" << result.out;
}

// gst-launch-1.0 with a bad value: an error naming it, not a crash.
TEST(ElementRegistry, GstLaunchNamesABadValue) {
  ProgramResult result = RunProgram({FindProgram("gst-launch-1.0"), "audiotestsrc", "num-buffers=5",
                                     "!", "ravlo", "render-size=big", "!", "fakesink"},
                                    "", GstProgramEnvironment(BuildPluginFolder()));
  EXPECT_NE(result.status, 0);
  EXPECT_NE((result.out + result.err).find("bad render-size \"big\""), std::string::npos)
      << result.out << result.err;
}

}  // namespace

namespace {

// The README's gst-launch-1.0 example that starts with the given words, its lines joined, split
// into the program's arguments (the examples hold no quotes).
std::vector<std::string> ReadmeExample(const std::string& start) {
  const std::string readme = ReadFile(RAVLO_SOURCE_DIR "/README.md");
  size_t at = readme.find(start);
  std::vector<std::string> words;
  if (at == std::string::npos) return words;
  std::string command;
  for (;;) {
    const size_t end = readme.find('\n', at);
    std::string line = readme.substr(at, end - at);
    const bool goesOn = !line.empty() && line.back() == '\\';
    command += (goesOn ? line.substr(0, line.size() - 1) : line) + " ";
    if (!goesOn || end == std::string::npos) break;
    at = end + 1;
  }
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  if (!words.empty()) words[0] = FindProgram(words[0].c_str());
  return words;
}

std::vector<std::string> Replaced(std::vector<std::string> words, const std::string& from,
                                  const std::string& to) {
  for (std::string& word : words)
    for (size_t at = word.find(from); at != std::string::npos; at = word.find(from, at + to.size()))
      word.replace(at, from.size(), to);
  return words;
}

// The README's line that renders a song to a video file writes one with its video and its sound.
TEST(ElementReadme, TheVideoFileLineWritesAVideo) {
  TemporaryFolder folder;
  WriteTestWav(folder.File("song.wav"), 1.0, 44100, "Readme", "Example");
  std::vector<std::string> line =
      Replaced(ReadmeExample("gst-launch-1.0 -e filesrc location=song.flac"), "song.flac",
               folder.File("song.wav"));
  line = Replaced(line, "song.webm", folder.File("song.webm"));
  ASSERT_GT(line.size(), 10u);
  auto env = GstProgramEnvironment(BuildPluginFolder());
  env.push_back({"XDG_CONFIG_HOME", folder.File("config")});
  env.push_back({"XDG_DATA_HOME", folder.File("data")});
  ProgramResult result = RunProgram(line, "", env);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ProgramResult probe =
      RunProgram({FindProgram("ffprobe"), "-v", "error", "-show_entries",
                  "stream=codec_type,width,height", "-of", "csv=p=0", folder.File("song.webm")});
  EXPECT_EQ(probe.out, "video,1280,720\naudio\n") << probe.err;
}

// The README's line that shows a song in a window plays it through playbin with the element (here
// into sinks that show nothing).
TEST(ElementReadme, TheWindowLinePlaysWithTheElement) {
  TemporaryFolder folder;
  WriteTestWav(folder.File("song.wav"), 0.5, 44100, "Readme", "Example");
  std::vector<std::string> line =
      Replaced(ReadmeExample("gst-launch-1.0 playbin"), "file://$PWD/song.flac",
               "file://" + folder.File("song.wav"));
  ASSERT_GT(line.size(), 3u);
  line.push_back("video-sink=fakesink");
  line.push_back("audio-sink=fakesink");
  line.insert(line.begin() + 1, "-v");
  auto env = GstProgramEnvironment(BuildPluginFolder());
  env.push_back({"XDG_CONFIG_HOME", folder.File("config")});
  env.push_back({"XDG_DATA_HOME", folder.File("data")});
  ProgramResult result = RunProgram(line, "", env);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("GstRavlo:ravlo0.GstPad:src: caps = video/x-raw"), std::string::npos)
      << result.out;
}

}  // namespace
