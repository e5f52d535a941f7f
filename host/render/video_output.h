// The video file: raw frames on a pipe into the ffmpeg program, with the audio muxed in from a
// WAV file. The video is written under a temporary name beside the target and renamed when
// ffmpeg has finished, so a failed or interrupted run leaves no half-written file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/render/render_options.h"

// What the encoder is given and asked for.
struct VideoFormat {
  int inputWidth, inputHeight;    // the frames as the module rendered them
  int outputWidth, outputHeight;  // the video's size before rounding up to even sides
  int fps;
  VideoQuality quality;
  int crf;  // below 0: the quality's own
};

struct VideoOutput {
  pid_t ffmpeg = -1;
  int pipe = -1;
  std::string temporaryPath;
  std::string finalPath;
};

// Checks that the target can be written (by creating the temporary file) and that ffmpeg exists,
// without starting anything. False with *error set.
bool PrepareVideo(VideoOutput* video, const std::string& finalPath, std::string* error);

// Starts ffmpeg for frames of the input size, scaled to the output size when that differs;
// audioWav may be empty (a silent video). When loopAudio is set, the audio is repeated to the
// length of the video.
bool StartVideo(VideoOutput* video, const VideoFormat& format, const std::string& audioWav,
                bool loopAudio, std::string* error);

// The encoder's arguments for the format (without the program's own name and the output file's).
std::vector<std::string> EncoderArguments(const VideoFormat& format);

// Sends one frame of width x height pixels 0x00RRGGBB, rows packed. False when ffmpeg has gone.
bool WriteVideoFrame(VideoOutput* video, const void* pixels, size_t bytes);

// Closes the pipe, waits for ffmpeg and renames the file into place.
bool FinishVideo(VideoOutput* video, std::string* error);

// Stops ffmpeg and removes the temporary file.
void AbortVideo(VideoOutput* video);
