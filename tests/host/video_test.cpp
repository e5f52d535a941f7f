// ravlo-render's videos: the module's render size scaled to the video's, the encoder's quality
// options, its bounded memory, and the line that says what was written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <regex>

#include "host_test_support.h"

namespace {

const std::vector<std::string> kScripts = {"--scripts", RAVLO_SOURCE_DIR};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The video stream's codec, pixel format and size as ffprobe reports them.
std::string VideoStream(const std::string& path) {
  ProgramResult probe =
      RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                  "stream=codec_name,pix_fmt,width,height", "-of", "csv=p=0", path});
  EXPECT_EQ(probe.status, 0) << probe.err;
  return Lines(probe.out).empty() ? std::string() : Lines(probe.out)[0];
}

// Renders a video and returns its bytes, failing the test on a bad run.
std::string Video(const TemporaryFolder& folder, const std::vector<std::string>& args) {
  ProgramResult r = RunRender(folder, With(With(kScripts, args), {"--out", folder.File("v.mp4")}));
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFile(folder.File("v.mp4"));
}

}  // namespace

TEST(Video, TheModulesSizeIsScaledToTheVideosSize) {
  TemporaryFolder folder;
  ProgramResult r =
      RunRender(folder, With(kScripts, {"--size", "96x72", "--render-size", "48x36", "--frames",
                                        "6", "--out", folder.File("v.mp4")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(VideoStream(folder.File("v.mp4")), "h264,96,72,yuv420p");
  // Hashes are of the frames the module rendered: those of a run at that size.
  ProgramResult scaled = RunRender(folder, With(kScripts, {"--size", "96x72", "--render-size",
                                                           "48x36", "--frames", "6", "--hash"}));
  ProgramResult small =
      RunRender(folder, With(kScripts, {"--size", "48x36", "--frames", "6", "--hash"}));
  ASSERT_EQ(Lines(scaled.out).size(), 6u) << scaled.err;
  EXPECT_EQ(scaled.out, small.out);
  // A large video alone is rendered at a fraction of its size by default (1280x720 at 640x360),
  // so it is the same file as one made with that render size, not the one made at full size.
  std::string byDefault = Video(folder, {"--size", "1280x720", "--frames", "3"});
  EXPECT_EQ(Video(folder, {"--size", "1280x720", "--render-size", "640x360", "--frames", "3"}),
            byDefault);
  EXPECT_NE(Video(folder, {"--size", "1280x720", "--render-size", "1280x720", "--frames", "3"}),
            byDefault);
  // The usual size is rendered as it is.
  std::string usual = Video(folder, {"--frames", "3"});
  EXPECT_EQ(Video(folder, {"--render-size", "640x480", "--frames", "3"}), usual);
}

TEST(Video, QualityAndCrfChooseTheEncoding) {
  TemporaryFolder folder;
  std::vector<std::string> clip = {"--size", "160x120", "--frames", "30"};
  std::string draft = Video(folder, With(clip, {"--quality", "draft"}));
  std::string good = Video(folder, clip);
  std::string best = Video(folder, With(clip, {"--quality", "best"}));
  EXPECT_LT(draft.size(), good.size());
  EXPECT_LT(good.size(), best.size());
  EXPECT_EQ(Video(folder, With(clip, {"--quality", "good"})), good);
  EXPECT_LT(Video(folder, With(clip, {"--crf", "51"})).size(),
            Video(folder, With(clip, {"--crf", "0"})).size());
  // The index comes first, so that playback can start before the file has fully arrived.
  ASSERT_NE(good.find("mdat"), std::string::npos);
  EXPECT_LT(good.find("moov"), good.find("mdat"));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case bad[] = {{{"--quality", "fast"}, "bad --quality \"fast\""},
                      {{"--crf", "52"}, "bad --crf \"52\""},
                      {{"--crf", "-1"}, "bad --crf \"-1\""},
                      {{"--render-size", "0x10"}, "bad --render-size \"0x10\""},
                      {{"--render-size", "16384x16384"}, "bad --render-size 16384x16384"}};
  for (const Case& c : bad) {
    ProgramResult r = RunRender(folder, With(kScripts, c.args));
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Whatever standard output is (here a pipe), a video run ends with one line on standard error;
// a size that H.264 cannot take as it is says so once.
TEST(Video, EndsWithOneLineSayingWhatWasWritten) {
  TemporaryFolder folder;
  ProgramResult r = RunRender(folder, With(kScripts, {"--size", "65x49", "--frames", "45", "--hash",
                                                      "--out", folder.File("odd.mp4")}));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0],
            "ravlo-render: the video is 66x50: H.264 in yuv420p needs even sides, so "
            "65x49 is padded");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(lines[1], m, std::regex("Wrote (.*) \\(([0-9.]+) s, ([0-9.]+) MB\\)")))
      << lines[1];
  EXPECT_EQ(m[1], folder.File("odd.mp4"));
  EXPECT_EQ(m[2], "1.5");
  EXPECT_NEAR(std::stod(m[3]), ReadFile(folder.File("odd.mp4")).size() / 1e6, 0.051);
  EXPECT_EQ(Lines(r.out).size(), 45u);
  // A run that writes no video says nothing.
  EXPECT_EQ(RunRender(folder, With(kScripts, {"--size", "64x48", "--frames", "3", "--hash"})).err,
            "");
}

// A 1080p60 video: ffmpeg, the largest of the run's processes, stays within its bounds (the
// module's own process needs a few tens of megabytes beside it, 400 MB in all).
TEST(Video, HdEncodingStaysWithinItsMemory) {
  TemporaryFolder folder;
  Video(folder, {"--size", "1920x1080", "--fps", "60", "--seconds", "1.5"});
  struct rusage usage;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 360 * 1024) << "kilobytes";
}
