// Cutting the element's audio into pieces of one frame each.
#include "host/gst/audio_pieces.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Timestamps that stray from the samples counted by no more than this are taken as jitter (the
// tolerance of GStreamer's own audio sinks); a larger jump starts the pieces afresh at it.
constexpr GstClockTime kTimestampSlack = 40 * GST_MSECOND;

long long PositionOf(const AudioPieces& pieces, GstClockTime time) {
  return static_cast<long long>(gst_util_uint64_scale_round(time, pieces.rate, GST_SECOND));
}

GstClockTime TimeOf(const AudioPieces& pieces, long long position) {
  return position < 0 ? 0 : gst_util_uint64_scale_int(position, GST_SECOND, pieces.rate);
}

// Whether the buffer starts the pieces afresh: the first one, a discontinuity, or a timestamp
// that does not follow the samples counted.
bool StartsAfresh(const AudioPieces& pieces, GstBuffer* buffer, int frameBytes) {
  if (pieces.next < 0 || GST_BUFFER_IS_DISCONT(buffer)) return true;
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  if (!GST_CLOCK_TIME_IS_VALID(pts)) return false;
  const long long expected = pieces.next + gst_adapter_available(pieces.adapter) / frameBytes;
  const long long slack = PositionOf(pieces, kTimestampSlack);
  return std::llabs(PositionOf(pieces, pts) - expected) > slack;
}

// Hands on the pieces the adapter holds, the first hand-over behind + 1 pieces at once.
GstFlowReturn HandOn(AudioPieces* pieces, AudioWindow* window, PieceSink sink, void* context) {
  const int frameBytes = WindowFrameBytes(*window);
  GstFlowReturn result = GST_FLOW_OK;
  for (;;) {
    const long long samples =
        pieces->started ? pieces->piece : (pieces->behind + 1) * pieces->piece;
    const gsize bytes = static_cast<gsize>(samples) * frameBytes;
    if (pieces->piece == 0 || gst_adapter_available(pieces->adapter) < bytes) return result;
    GstBuffer* piece = gst_adapter_take_buffer(pieces->adapter, bytes);
    piece = gst_buffer_make_writable(piece);
    GST_BUFFER_PTS(piece) = TimeOf(*pieces, pieces->next);
    GST_BUFFER_DURATION(piece) = TimeOf(*pieces, pieces->next + samples) - GST_BUFFER_PTS(piece);
    GST_BUFFER_OFFSET(piece) = GST_BUFFER_OFFSET_NONE;
    if (pieces->discont)
      GST_BUFFER_FLAG_SET(piece, GST_BUFFER_FLAG_DISCONT);
    else
      GST_BUFFER_FLAG_UNSET(piece, GST_BUFFER_FLAG_DISCONT);
    GstMapInfo map;
    if (gst_buffer_map(piece, &map, GST_MAP_READ)) {
      AddWindowSamples(window, pieces->next, map.data, samples);
      gst_buffer_unmap(piece, &map);
    }
    pieces->next += samples;
    pieces->started = true;
    pieces->discont = false;
    result = sink(piece, context);
    if (result != GST_FLOW_OK) return result;
  }
}

}  // namespace

void InitAudioPieces(AudioPieces* pieces) {
  *pieces = AudioPieces{};
  pieces->adapter = gst_adapter_new();
}

void FreeAudioPieces(AudioPieces* pieces) {
  if (pieces->adapter != nullptr) g_object_unref(pieces->adapter);
  pieces->adapter = nullptr;
}

void SetAudioPieceSize(AudioPieces* pieces, int rate, long long frameSamples, long long reach,
                       long long* kept, long long* lag) {
  frameSamples = std::max(1ll, frameSamples);
  // A frame is made once the audio reaches behind + 1 pieces past its position; its waveform and
  // filter read reach samples past it.
  const long long behind = std::max(2ll, (reach + frameSamples) / frameSamples);
  if (pieces->piece != frameSamples || pieces->rate != rate) {
    pieces->started = false;
    pieces->discont = true;
  }
  pieces->piece = frameSamples;
  pieces->rate = rate;
  pieces->behind = behind;
  *kept = behind * frameSamples;
  *lag = (behind + 1) * frameSamples;
}

void ClearAudioPieces(AudioPieces* pieces) {
  if (pieces->adapter != nullptr) gst_adapter_clear(pieces->adapter);
  pieces->next = -1;
  pieces->started = false;
  pieces->discont = true;
}

GstFlowReturn TakeAudio(AudioPieces* pieces, AudioWindow* window, GstBuffer* buffer, PieceSink sink,
                        void* context) {
  const int frameBytes = WindowFrameBytes(*window);
  if (pieces->rate > 0 && StartsAfresh(*pieces, buffer, frameBytes)) {
    gst_adapter_clear(pieces->adapter);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    pieces->next = GST_CLOCK_TIME_IS_VALID(pts) ? PositionOf(*pieces, pts) : 0;
    pieces->started = false;
    pieces->discont = true;
    ClearAudioWindow(window);
  }
  gst_adapter_push(pieces->adapter, buffer);
  return HandOn(pieces, window, sink, context);
}

void DrainAudioPieces(AudioPieces* pieces, AudioWindow* window, PieceSink sink, void* context) {
  const int frameBytes = WindowFrameBytes(*window);
  const long long held =
      static_cast<long long>(gst_adapter_available(pieces->adapter)) / frameBytes;
  if (pieces->piece == 0 || pieces->next < 0 || (held == 0 && !pieces->started)) return;
  // The last piece filled up, then behind pieces more to bring its frame out.
  const long long silence =
      (pieces->piece - held % pieces->piece) % pieces->piece + pieces->behind * pieces->piece;
  GstBuffer* quiet =
      gst_buffer_new_allocate(nullptr, static_cast<gsize>(silence) * frameBytes, nullptr);
  gst_buffer_memset(quiet, 0, 0, static_cast<gsize>(silence) * frameBytes);
  gst_adapter_push(pieces->adapter, quiet);
  HandOn(pieces, window, sink, context);
  gst_adapter_clear(pieces->adapter);
}
