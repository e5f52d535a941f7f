// What one ravlo element holds besides its GObject parts: its properties, the module it runs, and
// the stream state from which each frame's audio and tick are made.
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/gstaudiovisualizer.h>

#include <mutex>
#include <string>

#include "host/common/audio_frames.h"
#include "host/common/render_size.h"
#include "host/gst/audio_pieces.h"
#include "host/gst/audio_window.h"
#include "host/gst/element_frame.h"
#include "host/gst/element_module.h"
#include "host/gst/stream_clock.h"

struct ElementProperties {
  std::string scripts;     // empty: the shipped library with the user's scripts
  std::string settings;    // empty: the tools' settings file
  std::string renderSize;  // empty or "auto": the default rule
  uint32_t startTick = 0;
};

struct RavloElementState {
  std::mutex propertiesLock;  // properties are set from the application's threads
  ElementProperties properties;
  RenderSize givenRenderSize = {0, 0};  // from render-size when the element started; 0: the rule
  ElementModule module;
  // The stream, touched only by the streaming thread (and by state changes, while it is stopped).
  GstSegment segment;
  AudioPieces pieces;
  AudioWindow window;
  AudioFrameBuilder builder;
  int builderFps = 0;  // the frame rate the builder was made for; 0: none made
  AudioFrame audio;
  StreamClock clock;
  long long frameMs = 33;
  long long nextPosition = 0;  // the position of a frame that comes without a timestamp
  FramePicture picture;
  GstPadEventFunction baseSinkEvent = nullptr;
  GstPadChainFunction baseSinkChain = nullptr;
  GstPadQueryFunction baseSourceQuery = nullptr;
};

// The element's side of the stream (element_stream.cpp): events, caps and frames.
gboolean RavloSinkEvent(GstPad* pad, GstObject* parent, GstEvent* event);
GstFlowReturn RavloSinkChain(GstPad* pad, GstObject* parent, GstBuffer* buffer);
gboolean RavloSourceQuery(GstPad* pad, GstObject* parent, GstQuery* query);
gboolean RavloSetup(GstAudioVisualizer* scope);
gboolean RavloRender(GstAudioVisualizer* scope, GstBuffer* audio, GstVideoFrame* video);
// The stream state put back for a new run of the module.
void ResetStreamState(RavloElementState* state);
void FreeStreamState(RavloElementState* state);
