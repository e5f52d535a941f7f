// One output frame of the element, from the AudioFrame to the pixels that go downstream. Every
// frame takes this one path, so that whatever must see each frame before it leaves is added here.
#pragma once

#include <gst/video/video.h>

#include <cstdint>
#include <vector>

#include "host/common/render_size.h"
#include "module/module_record.h"

// The output frame's pixels, 0x00RRGGBB, rows pitch pixels apart.
struct FrameTarget {
  uint32_t* pixels;
  int width;
  int height;
  int pitch;
};

// Where the module renders: straight into the output frame when it renders at the output's size,
// else into the picture, which the scaler brings up to the output's size.
struct FramePicture {
  RenderSize size = {0, 0};
  RenderSize output = {0, 0};
  std::vector<uint32_t> pixels;
  GstBuffer* buffer = nullptr;  // wraps pixels for the scaler
  GstVideoInfo info;
  GstVideoConverter* scaler = nullptr;
  unsigned scalerThreads = 0;  // 0: by the machine, up to kMostScalerThreads
};

// Sets the picture up for the module's size and the output's (both in the output's format, whose
// pixels are the module's); allocates only when a size changed. False when the scaler cannot be
// made.
bool SetUpFramePicture(FramePicture* picture, RenderSize size, const GstVideoInfo& output);
void FreeFramePicture(FramePicture* picture);

// Renders one frame at the module tick: the module draws into the picture (or the output) and
// the picture is scaled into the output.
void RenderElementFrame(FramePicture* picture, ModuleRecord* record, const AudioFrame& audio,
                        uint32_t tick, GstVideoFrame* output);
