// The audio as the element hands it to the base class: in pieces of exactly one frame's samples,
// whatever sizes upstream sends. The base class makes one frame per piece, from the oldest
// samples it keeps; with pieces of one frame each its frames fall on the frame grid, one frame's
// samples apart from the stream's first sample on, as ravlo-render's frames do, instead of
// following the sizes of the buffers that come in.
//
// The base class keeps `behind` pieces, so a frame is made behind pieces later than its audio
// came; the first hand-over is behind + 1 pieces, which makes the first frame and sets the base
// class going one piece at a time. At the end of a stream silence is added until the frame of the
// last sample is made, as ravlo-render makes a frame for every frame's time the audio reaches into.
#pragma once

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include "host/gst/audio_window.h"

struct AudioPieces {
  GstAdapter* adapter = nullptr;  // audio that has come and is not handed on yet
  long long piece = 0;            // samples per piece: one frame's; 0 until negotiated
  long long behind = 2;           // pieces the base class keeps
  int rate = 0;
  long long next = -1;   // the stream position of the next sample to hand on; -1: not known
  bool started = false;  // the first hand-over is done
  bool discont = false;  // the next piece starts afresh (after a gap or a new piece size)
};

// Hands a piece on (to the base class's chain function), taking it over.
using PieceSink = GstFlowReturn (*)(GstBuffer* piece, void* context);

void InitAudioPieces(AudioPieces* pieces);
void FreeAudioPieces(AudioPieces* pieces);

// The piece size for a negotiated format: a frame's samples at the rate. Returns the samples the
// base class must keep (behind pieces) and how far the frames lag behind the newest sample.
void SetAudioPieceSize(AudioPieces* pieces, int rate, long long frameSamples, long long reach,
                       long long* kept, long long* lag);

// Forgets what has come (a flush): the next buffer starts afresh at its own timestamp.
void ClearAudioPieces(AudioPieces* pieces);

// Takes an incoming buffer over, adds its samples to the window and hands on every whole piece.
GstFlowReturn TakeAudio(AudioPieces* pieces, AudioWindow* window, GstBuffer* buffer, PieceSink sink,
                        void* context);

// At the end of the stream: silence up to the frame of the last sample, handed on.
void DrainAudioPieces(AudioPieces* pieces, AudioWindow* window, PieceSink sink, void* context);
