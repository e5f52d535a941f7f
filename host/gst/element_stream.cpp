// The element's side of the stream: the sink events it looks at, the formats of a negotiation,
// and each frame's audio and tick.
#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

#include "host/common/audio_source.h"
#include "host/common/option_values.h"
#include "host/gst/element_state.h"
#include "host/gst/ravlo_element.h"

namespace {

// The file name's stem from the stream's URI, the title ravlo-render gives a file without tags;
// empty when upstream names no URI.
std::string StreamStem(GstPad* sink) {
  std::string stem;
  GstQuery* query = gst_query_new_uri();
  gchar* uri = nullptr;
  if (gst_pad_peer_query(sink, query)) gst_query_parse_uri(query, &uri);
  gst_query_unref(query);
  if (uri == nullptr) return stem;
  gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
  gchar* unescaped = path != nullptr ? nullptr : g_uri_unescape_string(uri, nullptr);
  stem = FileStem(path != nullptr ? path : unescaped != nullptr ? unescaped : uri);
  g_free(path);
  g_free(unescaped);
  g_free(uri);
  return stem;
}

// A new stream (the next song of a playlist) has only the titles its own tags give, or its file
// name; its tags follow this event.
void StartStreamTitles(RavloElementState* state, GstPad* sink) {
  state->module.titles.title = StreamStem(sink);
  state->module.titles.artist.clear();
}

// The title and artist of a tag list; a list without them (bitrates, codecs) changes nothing.
void TakeStreamTags(RavloElementState* state, GstEvent* event) {
  GstTagList* tags = nullptr;
  gst_event_parse_tag(event, &tags);
  gchar* text = nullptr;
  if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &text)) state->module.titles.title = text;
  g_free(text);
  text = nullptr;
  if (gst_tag_list_get_string(tags, GST_TAG_ARTIST, &text)) state->module.titles.artist = text;
  g_free(text);
}

WindowSampleFormat SampleFormatOf(const GstAudioInfo& info) {
  return GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_F32 ? WindowSampleFormat::kF32
                                                              : WindowSampleFormat::kS16;
}

// The audio side of a negotiation: pieces of one frame's samples, the base class keeping enough
// of them for a frame's waveform and filter past its centre, and the window for the format.
void SetUpAudio(GstAudioVisualizer* scope, RavloElementState* state) {
  const GstAudioInfo& info = scope->ainfo;
  const int rate = GST_AUDIO_INFO_RATE(&info), channels = GST_AUDIO_INFO_CHANNELS(&info);
  const WindowSampleFormat format = SampleFormatOf(info);
  const int n = std::max(1, GST_VIDEO_INFO_FPS_N(&scope->vinfo));
  const long long frameSamples = static_cast<long long>(
      gst_util_uint64_scale_int(rate, std::max(1, GST_VIDEO_INFO_FPS_D(&scope->vinfo)), n));
  long long kept = 0, lag = 0;
  SetAudioPieceSize(&state->pieces, rate, frameSamples, FrameReachSamples(rate), &kept, &lag);
  scope->req_spf = static_cast<guint>(kept);
  const AudioWindow& w = state->window;
  if (w.source.sampleRate != rate || w.channels != channels || w.format != format ||
      w.keep != lag + w.reach || w.reach == 0)
    SetUpAudioWindow(&state->window, rate, channels, format, lag, frameSamples);
}

// The frame rate as the whole number the builder's level tracking counts in.
int WholeFps(const GstVideoInfo& info) {
  const int n = GST_VIDEO_INFO_FPS_N(&info), d = std::max(1, GST_VIDEO_INFO_FPS_D(&info));
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(n) / d)));
}

void SetUpBuilder(RavloElementState* state, const GstVideoInfo& info) {
  const int fps = WholeFps(info);
  if (state->builderFps == fps) return;
  if (state->builderFps != 0) FreeAudioFrameBuilder(&state->builder);
  InitAudioFrameBuilder(&state->builder, fps);
  state->builderFps = fps;
}

bool SetUpVideo(GstAudioVisualizer* scope, RavloElementState* state) {
  const GstVideoInfo& info = scope->vinfo;
  const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  if (static_cast<long long>(width) * height > kLargestArea) {
    GST_ELEMENT_ERROR(scope, STREAM, FORMAT,
                      ("the output size %dx%d is larger than ravlo draws (at most 8192x8192 "
                       "pixels in all)",
                       width, height),
                      (nullptr));
    return false;
  }
  const int n = GST_VIDEO_INFO_FPS_N(&info), d = std::max(1, GST_VIDEO_INFO_FPS_D(&info));
  state->frameMs = n > 0 ? std::max(1ll, 1000ll * d / n) : 33;
  SetUpBuilder(state, info);
  RenderSize size = state->givenRenderSize;
  if (size.width == 0) size = DefaultRenderSize(width, height);
  if (SetUpFramePicture(&state->picture, size, info)) return true;
  GST_ELEMENT_ERROR(scope, CORE, NEGOTIATION,
                    ("cannot scale %dx%d to %dx%d", size.width, size.height, width, height),
                    (nullptr));
  return false;
}

// The stream position of the frame's first sample: from its timestamp, or following the frame
// before when it has none.
long long FramePosition(RavloElementState* state, GstClockTime pts, int rate) {
  if (!GST_CLOCK_TIME_IS_VALID(pts)) return state->nextPosition;
  return static_cast<long long>(gst_util_uint64_scale_round(pts, rate, GST_SECOND));
}

long long RunningMilliseconds(const RavloElementState& state, GstClockTime pts) {
  if (!GST_CLOCK_TIME_IS_VALID(pts) || state.segment.format != GST_FORMAT_TIME) return -1;
  const guint64 running = gst_segment_to_running_time(&state.segment, GST_FORMAT_TIME, pts);
  return GST_CLOCK_TIME_IS_VALID(running) ? static_cast<long long>(running / GST_MSECOND) : -1;
}

}  // namespace

namespace {

// Hands a piece to the base class's chain function.
GstFlowReturn HandPieceOn(GstBuffer* piece, void* context) {
  GstPad* pad = *static_cast<GstPad**>(context);
  GstObject* parent = GST_OBJECT_PARENT(pad);
  return GST_RAVLO(parent)->state->baseSinkChain(pad, parent, piece);
}

// The base class negotiates the picture's format when a buffer comes; the piece size follows from
// the frame rate, so at first a buffer without samples lets it negotiate before the audio is cut.
// (Later it renegotiates within a call with samples: a call without would repeat the last frame.)
GstFlowReturn Negotiate(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  RavloElementState* state = GST_RAVLO(parent)->state;
  GstBuffer* empty = gst_buffer_new();
  gst_buffer_copy_into(empty, buffer, GST_BUFFER_COPY_TIMESTAMPS, 0, -1);
  return state->baseSinkChain(pad, parent, empty);
}

}  // namespace

GstFlowReturn RavloSinkChain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  RavloElementState* state = GST_RAVLO(parent)->state;
  if (state->pieces.piece == 0) {
    const GstFlowReturn result = Negotiate(pad, parent, buffer);
    if (result != GST_FLOW_OK) {
      gst_buffer_unref(buffer);
      return result;
    }
  }
  return TakeAudio(&state->pieces, &state->window, buffer, HandPieceOn, &pad);
}

gboolean RavloSinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  RavloElementState* state = GST_RAVLO(parent)->state;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEGMENT:
      gst_event_copy_segment(event, &state->segment);
      break;
    case GST_EVENT_FLUSH_STOP:
      // Nothing from before the seek reaches a frame after it, and the module's clock goes on.
      ClearAudioPieces(&state->pieces);
      ClearAudioWindow(&state->window);
      ReanchorStreamClock(&state->clock);
      break;
    case GST_EVENT_EOS:
      DrainAudioPieces(&state->pieces, &state->window, HandPieceOn, &pad);
      break;
    case GST_EVENT_CAPS:
      // Audio of the old format comes out before the new format is set up.
      DrainAudioPieces(&state->pieces, &state->window, HandPieceOn, &pad);
      ClearAudioPieces(&state->pieces);
      break;
    case GST_EVENT_STREAM_START:
      // The song before ends as at the end of a stream: its last frames come out first.
      DrainAudioPieces(&state->pieces, &state->window, HandPieceOn, &pad);
      ClearAudioPieces(&state->pieces);
      StartStreamTitles(state, pad);
      break;
    case GST_EVENT_TAG:
      TakeStreamTags(state, event);
      break;
    default:
      break;
  }
  return state->baseSinkEvent(pad, parent, event);
}

// The base class reports the samples it keeps as its latency; a frame also waits for the piece
// after them, which a live pipeline must know of, or every frame would come one frame late.
gboolean RavloSourceQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  RavloElementState* state = GST_RAVLO(parent)->state;
  if (!state->baseSourceQuery(pad, parent, query)) return FALSE;
  if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY || state->pieces.rate <= 0) return TRUE;
  gboolean live = FALSE;
  GstClockTime least = 0, most = 0;
  gst_query_parse_latency(query, &live, &least, &most);
  const GstClockTime piece = gst_util_uint64_scale_int(static_cast<guint64>(state->pieces.piece),
                                                       GST_SECOND, state->pieces.rate);
  gst_query_set_latency(query, live, least + piece,
                        GST_CLOCK_TIME_IS_VALID(most) ? most + piece : most);
  return TRUE;
}

gboolean RavloSetup(GstAudioVisualizer* scope) {
  RavloElementState* state = GST_RAVLO(scope)->state;
  if (GST_AUDIO_INFO_RATE(&scope->ainfo) <= 0 || GST_VIDEO_INFO_WIDTH(&scope->vinfo) <= 0)
    return TRUE;  // one side is not negotiated yet
  SetUpAudio(scope, state);
  return SetUpVideo(scope, state);
}

// The base class hands over the samples it keeps; the frame's audio comes from the window instead,
// which also holds what came before them and the pieces that have come since.
gboolean RavloRender(GstAudioVisualizer* scope, GstBuffer*, GstVideoFrame* video) {
  RavloElementState* state = GST_RAVLO(scope)->state;
  if (state->module.record == nullptr || state->builderFps == 0) return FALSE;
  const GstClockTime pts = GST_BUFFER_PTS(video->buffer);
  const long long position = FramePosition(state, pts, state->window.source.sampleRate);
  state->nextPosition = position + state->pieces.piece;
  BuildAudioFrameAt(&state->builder, state->window.source, position, &state->audio);
  const uint32_t tick =
      StreamClockTick(&state->clock, RunningMilliseconds(*state, pts), state->frameMs);
  RenderElementFrame(&state->picture, state->module.record, state->audio, tick, video);
  return TRUE;
}

void ResetStreamState(RavloElementState* state) {
  gst_segment_init(&state->segment, GST_FORMAT_TIME);
  ClearAudioPieces(&state->pieces);
  ClearAudioWindow(&state->window);
  state->nextPosition = 0;
}

void FreeStreamState(RavloElementState* state) {
  if (state->builderFps != 0) FreeAudioFrameBuilder(&state->builder);
  state->builderFps = 0;
  FreeFramePicture(&state->picture);
  state->window = AudioWindow{};
  state->pieces.piece = 0;
  state->pieces.rate = 0;
  ClearAudioPieces(&state->pieces);
}
