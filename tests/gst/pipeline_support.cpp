// Running pipelines with the ravlo element in the test process.
#include "pipeline_support.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <link.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/common/image_files.h"

namespace {

// Walks the shared objects loaded in this process and returns the path of the AddressSanitizer
// runtime, or an empty string when none is loaded. GstProgramEnvironment uses the answer to decide
// whether child programs need a preload.
std::string SanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libasan.so") != nullptr)
          *static_cast<std::string*>(data) = info->dlpi_name;
        // Zero tells dl_iterate_phdr to go on, so a later match would replace an earlier one.
        return 0;
      },
      &found);
  return found;
}

// Reads size, timestamp and hash while the sample is alive; the buffer is only borrowed from it.
// If mapping fails, the hash stays 0 and no pixels are kept.
PipelineFrame FrameOf(GstSample* sample, bool keepPixels) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
  PipelineFrame frame = {
      0, GST_BUFFER_PTS(buffer), GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), {}};
  GstVideoFrame video;
  if (gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
    const auto* pixels = static_cast<const uint32_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
    // The stride is in bytes and may include padding at the row's end, so it is turned into 32-bit
    // pixels: 384 bytes give a pitch of 96.
    const int pitch = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0) / 4;
    frame.hash = HashFramePixels(pixels, frame.width, frame.height, pitch);
    // Rows are copied without their padding, so a kept pixel is found at y * width + x.
    for (int y = 0; keepPixels && y < frame.height; ++y)
      frame.pixels.insert(frame.pixels.end(), pixels + static_cast<size_t>(y) * pitch,
                          pixels + static_cast<size_t>(y) * pitch + frame.width);
    gst_video_frame_unmap(&video);
  }
  return frame;
}

std::string ErrorText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error != nullptr ? error->message : "";
  if (debug != nullptr) text += std::string(" (") + debug + ")";
  g_clear_error(&error);
  g_free(debug);
  return text;
}

// Takes over the message's reference. Only the first error is kept, so errors that follow from it
// don't hide the cause.
void TakeMessage(GstMessage* message, PipelineRun* run) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && run->error.empty())
    run->error = ErrorText(message);
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) run->reachedEos = true;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_QOS) ++run->qosMessages;
  gst_message_unref(message);
}

// Takes what the bus holds, waiting up to the given time for the end or an error; true when the
// run is over.
bool DrainBus(GstElement* pipeline, PipelineRun* run, GstClockTime wait = 0) {
  GstBus* bus = gst_element_get_bus(pipeline);
  const auto over = [run] { return run->reachedEos || !run->error.empty(); };
  while (GstMessage* message = gst_bus_pop(bus)) TakeMessage(message, run);
  if (!over() && wait > 0) {
    const auto types = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    // The filtered pop discards messages of other types while it waits, so QoS messages arriving
    // then are not counted.
    if (GstMessage* message = gst_bus_timed_pop_filtered(bus, wait, types))
      TakeMessage(message, run);
  }
  gst_object_unref(bus);
  return over();
}

}  // namespace

std::string BuildPluginFolder() { return RAVLO_GST_PLUGIN_DIR; }

// The variables must be set before gst_init, which reads them when it loads the plugin registry.
void PrepareGstreamer() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  setenv("GST_PLUGIN_PATH", RAVLO_GST_PLUGIN_DIR, 1);
  setenv("GST_REGISTRY", RAVLO_BINARY_DIR "/tests/gst/registry.bin", 1);
  // The element's default settings and user scripts: folders of the build's own, not the user's.
  setenv("XDG_CONFIG_HOME", RAVLO_BINARY_DIR "/tests/gst/config", 1);
  setenv("XDG_DATA_HOME", RAVLO_BINARY_DIR "/tests/gst/data", 1);
  gst_init(nullptr, nullptr);
}

PipelineRun RunPipeline(const std::string& description, const FrameAction& action,
                        double timeoutSeconds, bool keepPixels) {
  PrepareGstreamer();
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // gst_parse_launch can return a partly built pipeline together with an error; that counts as a
  // failure too, and the pipeline is released.
  if (pipeline == nullptr || error != nullptr) {
    PipelineRun run;
    run.started = false;
    run.error = error != nullptr ? error->message : "no pipeline";
    g_clear_error(&error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return run;
  }
  return RunBuiltPipeline(pipeline, nullptr, action, timeoutSeconds, keepPixels);
}

// Takes over the caller's reference to the pipeline and releases it before returning. A run that
// hits the timeout comes back with reachedEos false and no error of its own.
PipelineRun RunBuiltPipeline(GstElement* pipeline, GstElement* appsink, const FrameAction& action,
                             double timeoutSeconds, bool keepPixels) {
  PipelineRun run;
  GstElement* sink = appsink != nullptr ? GST_ELEMENT(gst_object_ref(appsink))
                                        : gst_bin_get_by_name(GST_BIN(pipeline), "out");
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000));
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    run.started = false;
  // The bus is read only when no frame arrives within 20 ms, so frames already queued are
  // collected before an error ends the run.
  while (run.started && std::chrono::steady_clock::now() < deadline) {
    GstSample* sample = sink != nullptr
                            ? gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_MSECOND)
                            : nullptr;
    if (sample != nullptr) {
      run.frames.push_back(FrameOf(sample, keepPixels));
      gst_sample_unref(sample);
      if (action) action(pipeline, run.frames.size() - 1);
      continue;
    }
    if (sink == nullptr) g_usleep(20000);
    // The appsink has the end before the pipeline says so on the bus.
    const bool sinkEnded = sink != nullptr && gst_app_sink_is_eos(GST_APP_SINK(sink));
    if (DrainBus(pipeline, &run, sinkEnded ? 5 * GST_SECOND : 0) || sinkEnded) break;
  }
  // Catches messages after a failed start, when the loop never ran, or after the deadline. It must
  // come before the NULL state, in which a pipeline flushes its bus.
  DrainBus(pipeline, &run);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (sink != nullptr) gst_object_unref(sink);
  gst_object_unref(pipeline);
  return run;
}

// Numbers frames from 0 and pads the hash to 16 hex digits, so hash 0xab on frame 3 gives "3
// 00000000000000ab". The tests compare these lines with ravlo-render's text.
std::vector<std::string> HashLines(const PipelineRun& run) {
  std::vector<std::string> lines;
  char line[64];
  for (size_t k = 0; k < run.frames.size(); ++k) {
    std::snprintf(line, sizeof line, "%zu %016llx", k,
                  static_cast<unsigned long long>(run.frames[k].hash));
    lines.push_back(line);
  }
  return lines;
}

// Returns an empty string when the pipeline reaches READY without an error. Unlike
// RunBuiltPipeline, it leaves the reference with the caller.
std::string ReadyError(GstElement* pipeline) {
  const bool failed = gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE;
  PipelineRun run;
  DrainBus(pipeline, &run);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (failed && run.error.empty()) return "the state change failed without a message";
  return run.error;
}

std::vector<std::pair<std::string, std::string>> GstProgramEnvironment(const std::string& plugins) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"GST_PLUGIN_PATH", plugins},
      {"GST_REGISTRY", RAVLO_BINARY_DIR "/tests/gst/registry-tools.bin"},
      {"GST_REGISTRY_FORK", "no"}};
  const std::string runtime = SanitizerRuntime();
  if (!runtime.empty()) {
    const char* preload = std::getenv("LD_PRELOAD");
    // The sanitizer's runtime has to load first, so an existing preload list is kept behind it.
    env.push_back({"LD_PRELOAD", runtime + (preload != nullptr ? std::string(":") + preload : "")});
    // The tool's own leaks (GStreamer's at exit) are not the element's.
    env.push_back({"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"});
  }
  return env;
}
