// What a pipeline does to the element besides playing a song through: seeks, pauses, a new
// stream, a change of size, silence, early and empty ends, slow and fast downstream. None may
// crash, freeze or send a frame from before a seek, and the frames go on after each.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "pipeline_support.h"

namespace {

// What an action did, for the checks after the run.
struct Marks {
  size_t frame = 0;           // the frame after which it acted
  GstClockTime earliest = 0;  // no frame after it may be older
  bool acted = false;
};

struct FaultCase {
  const char* name;
  std::string pipeline;  // with an appsink "out"
  // Acts on the pipeline after a frame, noting what it did.
  std::function<void(GstElement*, size_t, Marks*)> action;
  // Checks the frames beyond the common ones (end reached, no error, frames).
  std::function<void(const PipelineRun&, const Marks&)> check;
};

const GstSeekFlags kFlushing =
    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);

// A flushing seek to the time after the given frame.
auto SeekAt(size_t frame, GstClockTime to) {
  return [frame, to](GstElement* pipeline, size_t k, Marks* marks) {
    if (k != frame || marks->acted) return;
    marks->acted = gst_element_seek_simple(pipeline, GST_FORMAT_TIME, kFlushing, to);
    marks->frame = k;
    marks->earliest = to;
  };
}

// After the action: frames go on, none older than the seek, in time order.
void GoesOnFromTheSeek(const PipelineRun& run, const Marks& marks) {
  ASSERT_TRUE(marks.acted);
  ASSERT_GT(run.frames.size(), marks.frame + 10);
  for (size_t k = marks.frame + 1; k < run.frames.size(); ++k) {
    EXPECT_GE(run.frames[k].pts, marks.earliest) << "frame " << k;
    if (k > marks.frame + 1) {
      EXPECT_GT(run.frames[k].pts, run.frames[k - 1].pts) << "frame " << k;
    }
  }
}

std::string Song(const TemporaryFolder& folder, double seconds, int rate = 44100) {
  const std::string path =
      folder.File("song-" + std::to_string(seconds) + "-" + std::to_string(rate) + ".wav");
  WriteTestWav(path, seconds, rate, "Faults", "Table");
  return path;
}

std::string Element(const TemporaryFolder& folder) {
  return "ravlo scripts=" + std::string(RAVLO_SOURCE_DIR) + " settings=" + folder.File("f.ini");
}

std::vector<FaultCase> Cases(const TemporaryFolder& folder) {
  const std::string song =
      "filesrc name=source location=" + Song(folder, 4.0) + " ! decodebin ! audioconvert ! ";
  const std::string small = " ! video/x-raw,width=160,height=120,framerate=30/1";
  const std::string out = " ! appsink name=out sync=false";
  auto none = [](GstElement*, size_t, Marks*) {};
  return {
      {"flushing seek back", song + Element(folder) + small + out, SeekAt(60, GST_SECOND / 2),
       GoesOnFromTheSeek},
      {"flushing seek forward", song + Element(folder) + small + out, SeekAt(10, 3 * GST_SECOND),
       GoesOnFromTheSeek},
      {"seek back to the start twice", song + Element(folder) + small + out,
       [](GstElement* p, size_t k, Marks* m) {
         if (k == 20 || k == 40) {
           m->acted = gst_element_seek_simple(p, GST_FORMAT_TIME, kFlushing, 0);
           m->frame = k;
         }
       },
       GoesOnFromTheSeek},
      {"pause and play on", song + Element(folder) + small + " ! appsink name=out sync=true",
       [](GstElement* p, size_t k, Marks* m) {
         if (k != 10) return;
         gst_element_set_state(p, GST_STATE_PAUSED);
         g_usleep(300000);
         m->acted = gst_element_set_state(p, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
         m->frame = k;
       },
       [](const PipelineRun& run, const Marks& m) {
         EXPECT_TRUE(m.acted);
         for (size_t k = 1; k < run.frames.size(); ++k)
           EXPECT_GT(run.frames[k].pts, run.frames[k - 1].pts) << "frame " << k;
       }},
      {"a new stream in the same pipeline",
       "filesrc name=source location=" + Song(folder, 4.0) + " ! wavparse ! audioconvert ! " +
           Element(folder) + small + out,
       [&folder](GstElement* p, size_t k, Marks* m) {
         if (k != 30 || m->acted) return;
         gst_element_set_state(p, GST_STATE_READY);
         GstElement* source = gst_bin_get_by_name(GST_BIN(p), "source");
         g_object_set(source, "location", Song(folder, 1.0).c_str(), nullptr);
         gst_object_unref(source);
         m->acted = gst_element_set_state(p, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
         m->frame = k;
       },
       [](const PipelineRun& run, const Marks& m) {
         // The second song: 30 frames from its start (after what the appsink held of the first).
         ASSERT_TRUE(m.acted);
         size_t start = m.frame + 1;
         while (start < run.frames.size() && run.frames[start].pts != 0) ++start;
         EXPECT_LE(start, m.frame + 4);
         EXPECT_EQ(run.frames.size() - start, 30u);
       }},
      {"the size changes during the stream",
       song + Element(folder) + " ! capsfilter name=size caps=video/x-raw,width=160,height=120," +
           "framerate=30/1" + out,
       [](GstElement* p, size_t k, Marks* m) {
         if (k != 20) return;
         GstElement* filter = gst_bin_get_by_name(GST_BIN(p), "size");
         GstCaps* caps = gst_caps_from_string("video/x-raw,width=96,height=200,framerate=30/1");
         g_object_set(filter, "caps", caps, nullptr);
         gst_caps_unref(caps);
         gst_object_unref(filter);
         m->acted = true;
         m->frame = k;
       },
       [](const PipelineRun& run, const Marks& m) {
         ASSERT_TRUE(m.acted);
         EXPECT_EQ(run.frames.size(), 120u) << "no frame is lost or doubled";
         EXPECT_EQ(run.frames.back().width, 96);
         EXPECT_EQ(run.frames.back().height, 200);
       }},
      {"the audio format changes between songs",
       "concat name=c ! audioconvert ! " + Element(folder) + small + out +
           " filesrc location=" + Song(folder, 1.0) +
           " ! wavparse ! c. filesrc location=" + Song(folder, 1.0, 22050) + " ! wavparse ! c.",
       none,
       [](const PipelineRun& run, const Marks&) {
         // Each song's frames to its end, 30 and 30, the second from its own start.
         ASSERT_EQ(run.frames.size(), 60u);
         EXPECT_EQ(run.frames[29].pts, 29 * GST_SECOND / 30);
         EXPECT_EQ(run.frames[30].pts, 0u);
       }},
      {"silence", "audiotestsrc wave=silence num-buffers=60 ! " + Element(folder) + small + out,
       none, [](const PipelineRun& run, const Marks&) { EXPECT_GT(run.frames.size(), 30u); }},
      {"a song shorter than a frame",
       "filesrc location=" + Song(folder, 0.01) + " ! decodebin ! audioconvert ! " +
           Element(folder) + small + out,
       none, [](const PipelineRun& run, const Marks&) { EXPECT_EQ(run.frames.size(), 1u); }},
      {"a stream without audio", "audiotestsrc num-buffers=0 ! " + Element(folder) + small + out,
       none, [](const PipelineRun& run, const Marks&) { EXPECT_TRUE(run.frames.empty()); }},
      {"slow downstream",
       song + Element(folder) + small + " ! appsink name=out sync=true qos=true max-buffers=1",
       [](GstElement*, size_t, Marks*) { g_usleep(70000); },
       [](const PipelineRun& run, const Marks&) {
         // Late frames are dropped (QoS) instead of piling up: the song plays in its own time.
         EXPECT_GT(run.qosMessages, 0);
         EXPECT_LT(run.frames.size(), 100u);
       }},
      {"fast downstream", song + Element(folder) + small + out, none,
       [](const PipelineRun& run, const Marks&) { EXPECT_EQ(run.frames.size(), 120u); }},
  };
}

// A live pipeline learns how long a frame waits for its audio: the base class keeps two frames'
// samples, and the frame comes when the piece after them is there, three frames (100 ms) after
// its own time; a live source's own latency comes on top.
TEST(ElementFaults, ALivePipelineKnowsTheFramesLatency) {
  TemporaryFolder folder;
  PrepareGstreamer();
  GstElement* pipeline =
      gst_parse_launch(("audiotestsrc is-live=true ! audio/x-raw,rate=44100 ! " + Element(folder) +
                        " ! video/x-raw,width=64,height=48,framerate=30/1 ! fakesink")
                           .c_str(),
                       nullptr);
  ASSERT_NE(pipeline, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
  GstQuery* query = gst_query_new_latency();
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "fakesink0");
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  ASSERT_TRUE(gst_pad_peer_query(pad, query));
  gboolean live = FALSE;
  GstClockTime least = 0;
  gst_query_parse_latency(query, &live, &least, nullptr);
  EXPECT_TRUE(live);
  EXPECT_GE(least, 100 * GST_MSECOND);
  gst_query_unref(query);
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

TEST(ElementFaults, NoCrashNoFreezeNoFrameFromBeforeASeek) {
  TemporaryFolder folder;
  for (const FaultCase& c : Cases(folder)) {
    SCOPED_TRACE(c.name);
    auto marks = std::make_shared<Marks>();
    PipelineRun run = RunPipeline(
        c.pipeline, [&](GstElement* p, size_t k) { c.action(p, k, marks.get()); }, 30);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.reachedEos) << run.frames.size() << " frames";
    c.check(run, *marks);
  }
}

}  // namespace
