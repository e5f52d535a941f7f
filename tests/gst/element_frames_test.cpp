// The element's frames in pipelines: byte for byte those of ravlo-render for the same song, size,
// frame rate and start tick; the song's tags as the title, also from playbin and for the next
// song; one module per process; bad property values refused by name; and the flash guard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/image_files.h"
#include "host_test_support.h"
#include "pipeline_support.h"

namespace {

// ravlo-render's hash lines for the song with the checkout's scripts and a fresh settings file.
std::vector<std::string> RenderHashes(const TemporaryFolder& folder, const std::string& song,
                                      const std::string& size, int fps, const std::string& tick,
                                      std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments = {
      "--audio",      song, "--scripts",  RAVLO_SOURCE_DIR,
      "--size",       size, "--fps",      std::to_string(fps),
      "--start-tick", tick, "--settings", folder.File("render.ini"),
      "--hash"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  ProgramResult result = RunRender(folder, arguments);
  EXPECT_EQ(result.status, 0) << result.err;
  return Lines(result.out);
}

std::string ElementWith(const TemporaryFolder& folder, const std::string& tick,
                        const std::string& name = "element.ini") {
  return "ravlo scripts=" + std::string(RAVLO_SOURCE_DIR) + " settings=" + folder.File(name) +
         " start-tick=" + tick;
}

std::string Caps(int width, int height, int fps) {
  return "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
         ",framerate=" + std::to_string(fps) + "/1";
}

struct SongCase {
  const char* name;
  int rate;
  int channels;
  const char* audioCaps;  // what audioconvert hands the element
  int width, height, fps;
  const char* tick;
  bool tagged;  // untagged, the title is the file's name, as ravlo-render takes it
};

// Every frame of the song, to the end, for 16-bit and float samples, stereo and mono, the rates
// and frame rates that share a whole number of samples per frame. The songs are tagged, so the
// title the element answers from the tags is in the frames too; an untagged one shows its file
// name.
TEST(ElementFrames, EqualRavloRenderFrameForFrame) {
  const std::vector<SongCase> cases = {
      {"s16 stereo 44.1 kHz 30 fps", 44100, 2, "audio/x-raw,format=S16LE", 160, 120, 30, "1000",
       true},
      {"f32 stereo 44.1 kHz 60 fps", 44100, 2, "audio/x-raw,format=F32LE", 96, 80, 60, "7", true},
      {"s16 mono 48 kHz 25 fps", 48000, 1, "audio/x-raw,format=S16LE,channels=1", 120, 90, 25,
       "4294967000", true},
      {"untagged", 44100, 2, "audio/x-raw,format=S16LE", 160, 120, 30, "1000", false},
  };
  for (const SongCase& c : cases) {
    TemporaryFolder folder;
    const std::string song = folder.File("song.wav");
    WriteTestWav(song, 2.6, c.rate, c.tagged ? "Pipeline Song" : "", c.tagged ? "The Elements" : "",
                 c.channels);
    const std::vector<std::string> expected = RenderHashes(
        folder, song, std::to_string(c.width) + "x" + std::to_string(c.height), c.fps, c.tick);
    PipelineRun run =
        RunPipeline("filesrc location=" + song + " ! decodebin ! audioconvert ! " + c.audioCaps +
                    " ! " + ElementWith(folder, c.tick) + " ! " + Caps(c.width, c.height, c.fps) +
                    " ! appsink name=out sync=false");
    EXPECT_TRUE(run.reachedEos) << c.name << ": " << run.error;
    EXPECT_EQ(HashLines(run), expected) << c.name;
  }
}

// playbin with the element as its visualisation, video to an appsink at the default size: the
// frames are ravlo-render's for the tagged song at 640x480 and 30 frames a second; with other
// titles they differ once the title is on screen (the module asks on frame 51).
TEST(ElementFrames, PlaybinShowsTheSongsTags) {
  TemporaryFolder folder;
  const std::string song = folder.File("tagged.wav");
  WriteTestWav(song, 2.2, 44100, "Totem Tune", "Visual Effects");
  const std::vector<std::string> expected = RenderHashes(folder, song, "640x480", 30, "5");
  const std::vector<std::string> untitled =
      RenderHashes(folder, song, "640x480", 30, "5", {"--title", "", "--artist", ""});
  ASSERT_GT(expected.size(), 60u);
  EXPECT_EQ(expected[50], untitled[50]);
  EXPECT_NE(expected[51], untitled[51]) << "the title shows from frame 51 on";
  PrepareGstreamer();
  GstElement* vis = gst_element_factory_make("ravlo", nullptr);
  ASSERT_NE(vis, nullptr);
  g_object_set(vis, "scripts", RAVLO_SOURCE_DIR, "settings", folder.File("element.ini").c_str(),
               "start-tick", 5u, nullptr);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* video = gst_element_factory_make("appsink", "out");
  GstElement* audio = gst_element_factory_make("fakesink", nullptr);
  ASSERT_NE(playbin, nullptr);
  g_object_set(video, "sync", FALSE, nullptr);
  g_object_set(audio, "sync", FALSE, nullptr);
  gchar* uri = gst_filename_to_uri(song.c_str(), nullptr);
  // Audio, video and the visualisation (playbin's flags 0x1, 0x2 and 0x8).
  g_object_set(playbin, "uri", uri, "vis-plugin", vis, "video-sink", video, "audio-sink", audio,
               "flags", 0x1 | 0x2 | 0x8, nullptr);
  g_free(uri);
  PipelineRun run = RunBuiltPipeline(playbin, video);
  EXPECT_TRUE(run.reachedEos) << run.error;
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(run.frames[0].width, 640);
  EXPECT_EQ(run.frames[0].height, 480);
  EXPECT_EQ(HashLines(run), expected);
}

// How closely a frame shrunk by a whole factor (each block of pixels averaged) follows a picture
// of the smaller size: the correlation of their channel values, 1 when they agree.
double ShrunkCorrelation(const PipelineFrame& frame, const std::vector<uint32_t>& small, int width,
                         int height) {
  const int fx = frame.width / width, fy = frame.height / height;
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int shift : {0, 8, 16}) {
        double a = 0;
        for (int j = 0; j < fy; ++j)
          for (int i = 0; i < fx; ++i)
            a += (frame.pixels[static_cast<size_t>((y * fy + j) * frame.width + x * fx + i)] >>
                  shift) &
                 255;
        a /= fx * fy;
        const double b = (small[static_cast<size_t>(y * width + x)] >> shift) & 255;
        sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
      }
  const double cov = sab / n - sa / n * sb / n;
  return cov / std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n));
}

// At a size beyond 640x480 the module renders smaller and the element scales the picture up: by
// the default rule (1300x500 at 650x250) or at the size given. Shrunk back, each frame is the
// module's frame of ravlo-render at that size, and not the one before or after it.
TEST(ElementFrames, ScalesTheModulesPictureUp) {
  struct ScaleCase {
    int width, height;
    const char* renderSize;  // the property, empty for the default rule
    int moduleWidth, moduleHeight;
  };
  for (const ScaleCase& c :
       std::vector<ScaleCase>{{1300, 500, "", 650, 250}, {384, 288, "128x96", 128, 96}}) {
    TemporaryFolder folder;
    const std::string song = folder.File("song.wav");
    WriteTestWav(song, 2.0, 44100, "Big", "Picture");
    const std::string size = std::to_string(c.moduleWidth) + "x" + std::to_string(c.moduleHeight);
    ProgramResult render = RunRender(
        folder, {"--audio", song, "--scripts", RAVLO_SOURCE_DIR, "--size", size, "--start-tick",
                 "3", "--settings", folder.File("render.ini"), "--png", folder.File("png")});
    ASSERT_EQ(render.status, 0) << render.err;
    std::string element = ElementWith(folder, "3");
    if (*c.renderSize != '\0') element += std::string(" render-size=") + c.renderSize;
    PipelineRun run =
        RunPipeline("filesrc location=" + song + " ! decodebin ! audioconvert ! " + element +
                        " ! " + Caps(c.width, c.height, 30) + " ! appsink name=out sync=false",
                    nullptr, 60, true);
    ASSERT_EQ(run.frames.size(), 60u) << run.error;
    for (size_t k : {30u, 45u, 59u}) {
      std::vector<uint32_t> small;
      int w = 0, h = 0;
      char name[64];
      std::snprintf(name, sizeof name, "png/frame-%06zu.png", k);
      ASSERT_TRUE(ReadPngFile(folder.File(name), &small, &w, &h));
      EXPECT_EQ(run.frames[k].width, c.width);
      const double same = ShrunkCorrelation(run.frames[k], small, w, h);
      EXPECT_GT(same, 0.95) << size << " frame " << k;
      EXPECT_LT(ShrunkCorrelation(run.frames[k - 6], small, w, h), same - 0.02)
          << size << " frame " << k;
    }
  }
}

// A new song in the same stream (concat, as playbin's next song of a playlist) brings its own
// title: the frames are those of a run whose second song has the first song's title until the
// module asks again after the change, and differ from then on.
TEST(ElementFrames, TheNextSongShowsItsOwnTitle) {
  TemporaryFolder folder;
  WriteTestWav(folder.File("one.wav"), 2.5, 44100, "First Song", "Band");
  WriteTestWav(folder.File("two.wav"), 2.5, 44100, "Second Song", "Band");
  WriteTestWav(folder.File("same.wav"), 2.5, 44100, "First Song", "Band");
  auto songs = [&](const std::string& second, const std::string& settings) {
    return RunPipeline("concat name=c ! audioconvert ! " + ElementWith(folder, "0", settings) +
                       " ! " + Caps(128, 96, 30) + " ! appsink name=out sync=false " +
                       "filesrc location=" + folder.File("one.wav") + " ! wavparse ! c. " +
                       "filesrc location=" + folder.File(second) + " ! wavparse ! c.");
  };
  PipelineRun changed = songs("two.wav", "a.ini"), unchanged = songs("same.wav", "b.ini");
  ASSERT_TRUE(changed.reachedEos) << changed.error;
  ASSERT_TRUE(unchanged.reachedEos) << unchanged.error;
  ASSERT_EQ(changed.frames.size(), unchanged.frames.size());
  ASSERT_EQ(changed.frames.size(), 150u);
  // The second song starts at frame 75; the module asks on frames 51, 103 and 155.
  for (size_t k = 0; k < 103; ++k)
    ASSERT_EQ(changed.frames[k].hash, unchanged.frames[k].hash) << "frame " << k;
  EXPECT_NE(changed.frames[103].hash, unchanged.frames[103].hash);
}

// The module draws one picture per process: a second ravlo element cannot start while the first
// runs, and says why; once the first has stopped, a new one starts the module afresh and renders
// the frames of a first run again.
TEST(ElementFrames, OneElementPerProcess) {
  TemporaryFolder folder;
  const std::string song = folder.File("song.wav");
  WriteTestWav(song, 1.0, 44100, "", "");
  PrepareGstreamer();
  GstElement* first = gst_parse_launch(
      ("audiotestsrc is-live=true ! " + ElementWith(folder, "0") + " ! fakesink").c_str(), nullptr);
  ASSERT_EQ(gst_element_set_state(first, GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
  GstElement* second = gst_parse_launch(
      ("audiotestsrc ! " + ElementWith(folder, "0", "second.ini") + " ! fakesink").c_str(),
      nullptr);
  const std::string error = ReadyError(second);
  EXPECT_NE(error.find("another ravlo element in this process is running"), std::string::npos)
      << error;
  gst_object_unref(second);
  gst_element_set_state(first, GST_STATE_NULL);
  gst_object_unref(first);
  const std::string pipeline = "filesrc location=" + song + " ! decodebin ! audioconvert ! " +
                               ElementWith(folder, "0") + " ! " + Caps(64, 48, 30) +
                               " ! appsink name=out sync=false";
  PipelineRun again = RunPipeline(pipeline), thirdTime = RunPipeline(pipeline);
  EXPECT_TRUE(again.reachedEos) << again.error;
  EXPECT_EQ(HashLines(again), RenderHashes(folder, song, "64x48", 30, "0"));
  EXPECT_EQ(HashLines(thirdTime), HashLines(again));
}

// A bad value fails the element's start with an error that names it, and nothing crashes.
TEST(ElementFrames, BadPropertyValuesAreRefusedByName) {
  TemporaryFolder folder;
  WriteFile(folder.File("file"), "not a folder");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"render-size=abc", "bad render-size \"abc\""},
      {"render-size=0x10", "bad render-size \"0x10\""},
      {"render-size=640x", "bad render-size \"640x\""},
      {"render-size=20000x20", "bad render-size \"20000x20\""},
      {"render-size=8193x8192", "bad render-size \"8193x8192\""},
      {"scripts=" + folder.File("missing"), "bad scripts \"" + folder.File("missing") + "\""},
      {"scripts=" + folder.File("file"), "bad scripts \"" + folder.File("file") + "\""},
      {"settings=" + folder.File("no/such.ini"), "bad settings \"" + folder.File("no/such.ini")},
      {"settings=" + folder.path, "bad settings \"" + folder.path + "\""},
  };
  PrepareGstreamer();
  for (const auto& [property, message] : cases) {
    GstElement* pipeline =
        gst_parse_launch(("audiotestsrc ! ravlo " + property + " ! fakesink").c_str(), nullptr);
    ASSERT_NE(pipeline, nullptr) << property;
    const std::string error = ReadyError(pipeline);
    EXPECT_NE(error.find(message), std::string::npos) << property << ": " << error;
    gst_object_unref(pipeline);
  }
}

}  // namespace

// A palette that strobes black and white on every frame: the element's flash guard, on by
// default, softens it exactly as ravlo-render --flash-guard does on the module's clock; with
// flash-guard=false the frames are ravlo-render's own.
TEST(ElementFrames, TheFlashGuardSoftensAStrobeUnlessTurnedOff) {
  TemporaryFolder folder;
  WriteStrobeScripts(folder, false);
  const std::string song = folder.File("song.wav");
  WriteTestWav(song, 3.0, 44100, "Strobe", "The Elements", 2);
  std::vector<std::string> render = {
      "--audio",      song,    "--scripts",  folder.File("scripts"),
      "--size",       "96x72", "--fps",      "30",
      "--start-tick", "1000",  "--settings", folder.File("render.ini"),
      "--hash"};
  ProgramResult plain = RunRender(folder, render);
  render.push_back("--flash-guard");
  ProgramResult guarded = RunRender(folder, render);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(guarded.status, 0) << guarded.err;
  ASSERT_NE(plain.out, guarded.out);
  for (const char* guard : {"", " flash-guard=false"}) {
    PipelineRun run = RunPipeline(
        "filesrc location=" + song + " ! decodebin ! audioconvert ! audio/x-raw,format=S16LE ! " +
        "ravlo scripts=" + folder.File("scripts") + " settings=" + folder.File("element.ini") +
        " start-tick=1000" + guard + " ! " + Caps(96, 72, 30) + " ! appsink name=out sync=false");
    EXPECT_TRUE(run.reachedEos) << run.error;
    EXPECT_EQ(HashLines(run), Lines(guard[0] == '\0' ? guarded.out : plain.out)) << guard;
  }
  EXPECT_NE(ReadFile(folder.File("element.ini")).find("Flash Guard (True-False)=True"),
            std::string::npos);
}
