// Pipelines with the ravlo element in the test's own process: the plugin from the build tree,
// frames taken from an appsink named "out", and what the bus said.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Points GStreamer at the build tree's plugin, with a registry and user folders of the build's
// own, and initialises it (once per process).
void PrepareGstreamer();

struct PipelineFrame {
  uint64_t hash;  // of the frame's pixels, as ravlo-render --hash prints it
  GstClockTime pts;
  int width;
  int height;
  std::vector<uint32_t> pixels;  // width x height, when the run keeps them
};

struct PipelineRun {
  std::vector<PipelineFrame> frames;
  bool reachedEos = false;
  bool started = true;  // false when the pipeline could not be set playing
  std::string error;    // the first error message on the bus, with the element's debug text
  int qosMessages = 0;
};

// Called after each frame with its number; may act on the pipeline (seek, pause, change caps).
using FrameAction = std::function<void(GstElement* pipeline, size_t frame)>;

// Runs the pipeline (gst_parse_launch syntax) until the end of the stream, an error, or
// timeoutSeconds, taking every frame of the appsink "out".
PipelineRun RunPipeline(const std::string& description, const FrameAction& action = nullptr,
                        double timeoutSeconds = 60, bool keepPixels = false);
// Runs a pipeline made in code the same way, with frames from the given appsink (null: the one
// named "out"); the run takes the pipeline over.
PipelineRun RunBuiltPipeline(GstElement* pipeline, GstElement* appsink = nullptr,
                             const FrameAction& action = nullptr, double timeoutSeconds = 60,
                             bool keepPixels = false);

// The frames' hashes as "k hash" lines, as ravlo-render --hash prints them.
std::vector<std::string> HashLines(const PipelineRun& run);

// The first error message posted while the element goes to READY, empty when it got there.
std::string ReadyError(GstElement* pipeline);

// The environment for gst-inspect-1.0 and gst-launch-1.0 run as programs, finding the plugins of
// the given folder with the build's own registry (and, in a sanitizer build, the sanitizer's
// runtime first, which a program that is not built with it needs to load the plugin).
std::vector<std::pair<std::string, std::string>> GstProgramEnvironment(const std::string& plugins);

// The build tree's plugin folder.
std::string BuildPluginFolder();
