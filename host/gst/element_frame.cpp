// The element's frame path: the module's frame on the virtual clock, then the scale to the output.
#include "host/gst/element_frame.h"

#include <algorithm>
#include <thread>

#include "platform/platform.h"

namespace {

// The scale from the module's size to the output's is Lanczos, as ravlo-render's through ffmpeg,
// in up to this many threads: 640x360 to 1920x1080 took 3.4 ms a frame in one thread and 0.9 ms in
// four (bench/gst), against 0.35 ms for the module's own frame at 640x360.
constexpr unsigned kMostScalerThreads = 4;

GstVideoConverter* MakeScaler(const GstVideoInfo& from, const GstVideoInfo& to, unsigned threads) {
  if (threads == 0)
    threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostScalerThreads);
  GstStructure* config = gst_structure_new(
      "ravlo-scale", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
      GST_VIDEO_RESAMPLER_METHOD_LANCZOS, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
      GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS,
      G_TYPE_UINT, threads, nullptr);
  return gst_video_converter_new(const_cast<GstVideoInfo*>(&from), const_cast<GstVideoInfo*>(&to),
                                 config);
}

}  // namespace

bool SetUpFramePicture(FramePicture* picture, RenderSize size, const GstVideoInfo& output) {
  const RenderSize shown = {GST_VIDEO_INFO_WIDTH(&output), GST_VIDEO_INFO_HEIGHT(&output)};
  if (picture->buffer != nullptr && picture->size.width == size.width &&
      picture->size.height == size.height && picture->output.width == shown.width &&
      picture->output.height == shown.height)
    return true;
  FreeFramePicture(picture);
  picture->size = size;
  picture->output = shown;
  if (size.width == shown.width && size.height == shown.height) return true;
  // The same format and frame rate as the output (the scaler takes nothing else), at the
  // module's size.
  picture->info = output;
  gst_video_info_set_format(&picture->info, GST_VIDEO_INFO_FORMAT(&output), size.width,
                            size.height);
  GST_VIDEO_INFO_FPS_N(&picture->info) = GST_VIDEO_INFO_FPS_N(&output);
  GST_VIDEO_INFO_FPS_D(&picture->info) = GST_VIDEO_INFO_FPS_D(&output);
  picture->pixels.assign(static_cast<size_t>(size.width) * size.height, 0);
  picture->buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, picture->pixels.data(),
                                                picture->pixels.size() * 4, 0,
                                                picture->pixels.size() * 4, nullptr, nullptr);
  picture->scaler = MakeScaler(picture->info, output, picture->scalerThreads);
  return picture->scaler != nullptr;
}

void FreeFramePicture(FramePicture* picture) {
  if (picture->scaler != nullptr) gst_video_converter_free(picture->scaler);
  if (picture->buffer != nullptr) gst_buffer_unref(picture->buffer);
  picture->scaler = nullptr;
  picture->buffer = nullptr;
  picture->pixels.clear();
  picture->size = {0, 0};
  picture->output = {0, 0};
}

void RenderElementFrame(FramePicture* picture, ModuleRecord* record, const AudioFrame& audio,
                        uint32_t tick, GstVideoFrame* output) {
  PlatformSetVirtualTick(tick);
  if (picture->scaler == nullptr) {
    uint32_t* pixels = static_cast<uint32_t*>(GST_VIDEO_FRAME_PLANE_DATA(output, 0));
    const int pitch = GST_VIDEO_FRAME_PLANE_STRIDE(output, 0) / 4;
    record->RenderFrame(pixels, picture->size.width, picture->size.height, pitch, &audio);
    return;
  }
  record->RenderFrame(picture->pixels.data(), picture->size.width, picture->size.height,
                      picture->size.width, &audio);
  GstVideoFrame source;
  if (!gst_video_frame_map(&source, &picture->info, picture->buffer, GST_MAP_READ)) return;
  gst_video_converter_frame(picture->scaler, &source, output);
  gst_video_frame_unmap(&source);
}
