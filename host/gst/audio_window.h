// The recent audio of a stream as the element keeps it: a window of the stream's samples, held as
// the AudioFrame builder reads a whole file, at the stream's own sample positions. A frame is made
// a few frames after its audio has come in, so the window reaches from before the oldest frame
// still to be made to the newest sample, and each frame is centred on its position as
// ravlo-render's are.
#pragma once

#include "host/common/audio_source.h"

enum class WindowSampleFormat { kS16, kF32 };  // interleaved, in the machine's byte order

struct AudioWindow {
  AudioSource source;  // source.first: the stream position of the first sample held
  int channels = 2;    // 1 or 2; mono feeds both channels
  WindowSampleFormat format = WindowSampleFormat::kS16;
  long long reach = 0;  // samples a frame reads on each side of its centre
  long long keep = 0;   // samples held behind the newest one
  bool holds = false;   // false until samples arrive, and again after ClearAudioWindow
};

// Sets the window up for a stream format, for frames made up to lag samples behind the newest
// sample, whose audio comes in pieces of at most pieceSamples. Adding a piece allocates nothing.
void SetUpAudioWindow(AudioWindow* window, int rate, int channels, WindowSampleFormat format,
                      long long lag, long long pieceSamples);

// Forgets the samples held (a flush, a seek, a new stream): what came before the next position is
// silence, as before the start of a file.
void ClearAudioWindow(AudioWindow* window);

// Takes count interleaved frames of samples that begin at the stream position. When they do not
// follow the samples held (the start of the stream, a gap, a jump back) the window starts afresh
// with silence before them; what lies more than keep samples back is let go.
void AddWindowSamples(AudioWindow* window, long long position, const void* data, long long count);

// The bytes of one interleaved frame of samples.
int WindowFrameBytes(const AudioWindow& window);
