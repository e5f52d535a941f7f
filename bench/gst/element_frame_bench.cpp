// The GStreamer element's own share of a frame at 1920x1080, 30 frames a second, against the
// module's: what ravlo-render spends in the module for the same frames is RenderFrame at the
// render size of the default rule, 640x360 (BM_ModuleFrame, the shipped library on the virtual
// clock). The element adds, per frame (BM_ElementOwnShare): taking the frame's piece of audio
// into its window (1470 16-bit stereo samples), the AudioFrame analysis (which ravlo-render does
// too, outside its module time), the base class's clearing of the output frame, and the scale of
// the 640x360 picture to 1920x1080 (Lanczos); the module itself is left out there by a record whose
// RenderFrame does nothing. Arguments: the scaler's threads, and the part timed (0: all three,
// 1: the audio and its analysis, 2: the clearing, 3: the scale).
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/render_size.h"
#include "host/gst/audio_window.h"
#include "host/gst/element_frame.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"

namespace {

constexpr int kOutputWidth = 1920, kOutputHeight = 1080, kFps = 30, kRate = 44100;
constexpr int kPiece = kRate / kFps;

// A chord with a beat, as 16-bit stereo pieces of one frame each.
std::vector<int16_t> Piece(long long frame) {
  std::vector<int16_t> samples(2 * kPiece);
  for (int i = 0; i < kPiece; ++i) {
    const double t = static_cast<double>(frame * kPiece + i) / kRate;
    const double beat = std::exp(-6.0 * std::fmod(t, 0.5));
    samples[2 * i] = static_cast<int16_t>(12000 * beat * std::sin(2 * M_PI * 110 * t));
    samples[2 * i + 1] = static_cast<int16_t>(9000 * beat * std::sin(2 * M_PI * 165 * t));
  }
  return samples;
}

int32_t RAVLO_CDECL RenderNothing(uint32_t*, int32_t, int32_t, int32_t, const AudioFrame*) {
  return 1;
}

struct ElementParts {
  AudioWindow window;
  AudioFrameBuilder builder;
  FramePicture picture;
  GstVideoInfo output;
  GstBuffer* outputBuffer;
};

void SetUpParts(ElementParts* parts) {
  SetUpAudioWindow(&parts->window, kRate, 2, WindowSampleFormat::kS16, 3 * kPiece, kPiece);
  InitAudioFrameBuilder(&parts->builder, kFps);
  gst_video_info_set_format(&parts->output, GST_VIDEO_FORMAT_BGRx, kOutputWidth, kOutputHeight);
  GST_VIDEO_INFO_FPS_N(&parts->output) = kFps;
  GST_VIDEO_INFO_FPS_D(&parts->output) = 1;
  SetUpFramePicture(&parts->picture, DefaultRenderSize(kOutputWidth, kOutputHeight), parts->output);
  parts->outputBuffer = gst_buffer_new_allocate(nullptr, parts->output.size, nullptr);
}

void FreeParts(ElementParts* parts) {
  FreeFramePicture(&parts->picture);
  FreeAudioFrameBuilder(&parts->builder);
  gst_buffer_unref(parts->outputBuffer);
}

void BM_ElementOwnShare(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  ElementParts parts;
  parts.picture.scalerThreads = static_cast<unsigned>(state.range(0));
  SetUpParts(&parts);
  ModuleRecord nothing = *QueryModule();
  nothing.RenderFrame = RenderNothing;
  std::vector<std::vector<int16_t>> pieces;
  for (long long k = 0; k < 64; ++k) pieces.push_back(Piece(k));
  AudioFrame audio = {};
  const long long part = state.range(1);
  long long k = 0;
  for (auto _ : state) {
    if (part == 0 || part == 1) {
      AddWindowSamples(&parts.window, k * kPiece, pieces[k % 64].data(), kPiece);
      BuildAudioFrameAt(&parts.builder, parts.window.source, (k - 2) * kPiece, &audio);
    }
    GstVideoFrame frame;
    gst_video_frame_map(&frame, &parts.output, parts.outputBuffer, GST_MAP_READWRITE);
    if (part == 0 || part == 2)
      std::memset(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0), 0, parts.output.size);
    if (part == 0 || part == 3)
      RenderElementFrame(&parts.picture, &nothing, audio, static_cast<uint32_t>(k * 33), &frame);
    gst_video_frame_unmap(&frame);
    ++k;
  }
  FreeParts(&parts);
}
BENCHMARK(BM_ElementOwnShare)
    ->ArgsProduct({{1, 4}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// The module's frames at 640x360 on the virtual clock, 33 ms apart, with the shipped library and
// the analysis of the same audio, as ravlo-render runs them.
void BM_ModuleFrame(benchmark::State& state) {
  if (chdir(RAVLO_SOURCE_DIR) != 0) state.SkipWithError("no source tree");
  ResetModuleState();
  PlatformUseVirtualClock(0);
  ModuleRecord* record = QueryModule();
  record->StartModule();
  char settings[] = "/tmp/ravlo-bench-XXXXXX.ini";
  close(mkstemps(settings, 4));
  record->ReadSettings(settings);
  const RenderSize size = DefaultRenderSize(kOutputWidth, kOutputHeight);
  std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
  std::vector<AudioFrame> audio(64);
  AudioWindow window;
  AudioFrameBuilder builder;
  SetUpAudioWindow(&window, kRate, 2, WindowSampleFormat::kS16, 3 * kPiece, kPiece);
  InitAudioFrameBuilder(&builder, kFps);
  for (long long k = 0; k < 64; ++k) {
    AddWindowSamples(&window, k * kPiece, Piece(k).data(), kPiece);
    BuildAudioFrameAt(&builder, window.source, (k - 2) * kPiece, &audio[k]);
  }
  long long k = 0;
  for (auto _ : state) {
    PlatformSetVirtualTick(static_cast<uint32_t>(k * 1000 / kFps));
    record->RenderFrame(pixels.data(), size.width, size.height, size.width, &audio[k % 64]);
    ++k;
  }
  FreeAudioFrameBuilder(&builder);
  unlink(settings);
}
BENCHMARK(BM_ModuleFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
