// ffmpeg as a child process fed on its standard input.
#include "host/render/video_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/host_files.h"

extern char** environ;

namespace {

// The extension of a file name (not of a folder on its path), empty for ".mp4" alone.
std::string Extension(const std::string& path) {
  std::string name = BaseName(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// The containers that take H.264 video with AAC audio; a name without an extension is MP4.
bool IsVideoContainer(const std::string& extension) {
  for (const char* known : {"", ".mp4", ".mov", ".m4v", ".mkv"})
    if (strcasecmp(extension.c_str(), known) == 0) return true;
  return false;
}

// What each quality asks of x264: a constant quality (CRF) and the preset that spends the time on
// it. "good" is where a bigger preset no longer buys much size for its time.
struct QualitySetting {
  const char* preset;
  int crf;
};
constexpr QualitySetting kQualities[] = {{"veryfast", 28}, {"faster", 22}, {"slow", 17}};

// x264 keeps frames in flight for each thread and for its lookahead, each several times the frame's
// size. With its defaults (threads by the machine's cores, a lookahead of 40 or more) a 1080p60
// render took over a gigabyte. Five frame threads and a lookahead of 10 keep ffmpeg near 350 MB at
// 1080p (measured 347 MB at 60 frames a second, 356 MB at 30) and encode 1080p30 about 3.8 times
// faster than real time on a 15-core machine; two threads took 290 MB but managed only 1.5 times.
// The filters (the scale to the video's size, the format conversion) get threads of their own,
// without which the encoder waits for them: 1080p30 went from 2 to 3 times real time with them.
// The lookahead, which decides the frame types ahead of the frame threads, then set the pace on
// its one thread: two threads for it made the encoding of the same 300 frames of 1080p 15 to 24 %
// faster, in the same memory, with files within 0.1 % of the same size.
constexpr int kEncoderThreads = 5;
constexpr int kFilterThreads = 4;
constexpr int kEncoderLookahead = 10;
constexpr int kLookaheadThreads = 2;

// The file's arguments: the container, and the index at the front of MP4 and MOV files so that
// playback can start before the whole file has arrived.
void ContainerArguments(const std::string& finalPath, std::vector<std::string>* a) {
  std::string extension = Extension(finalPath);
  if (strcasecmp(extension.c_str(), ".mkv") != 0) a->insert(a->end(), {"-movflags", "+faststart"});
  if (extension.empty()) a->insert(a->end(), {"-f", "mp4"});
}

std::vector<std::string> FfmpegArguments(const VideoOutput& video, const VideoFormat& format,
                                         const std::string& audioWav, bool loopAudio) {
  std::vector<std::string> a = {
      "ffmpeg",    "-hide_banner",
      "-loglevel", "error",
      "-nostdin",  "-y",
      "-f",        "rawvideo",
      "-pix_fmt",  "bgr0",
      "-s",        std::to_string(format.inputWidth) + "x" + std::to_string(format.inputHeight),
      "-r",        std::to_string(format.fps),
      "-i",        "pipe:0"};
  if (loopAudio) a.insert(a.end(), {"-stream_loop", "-1"});
  if (!audioWav.empty())
    a.insert(a.end(),
             {"-i", audioWav, "-map", "0:v", "-map", "1:a", "-c:a", "aac", "-b:a", "192k"});
  if (loopAudio) a.push_back("-shortest");
  std::vector<std::string> encoder = EncoderArguments(format);
  a.insert(a.end(), encoder.begin(), encoder.end());
  ContainerArguments(video.finalPath, &a);
  a.push_back(video.temporaryPath);
  return a;
}

}  // namespace

bool PrepareVideo(VideoOutput* video, const std::string& finalPath, std::string* error) {
  video->finalPath = finalPath;
  std::string name = BaseName(finalPath);
  std::string extension = Extension(name);
  std::string stem = name.substr(0, name.size() - extension.size());
  if (!IsVideoContainer(extension)) {
    *error = "cannot write a video as " + name + ": name it .mp4, .mov, .m4v or .mkv" +
             " (or use --png DIR or --still FILE.png for pictures)";
    return false;
  }
  video->temporaryPath =
      ParentFolder(finalPath) + "/." + stem + "-partial-" + std::to_string(getpid()) + extension;
  if (FindProgram("ffmpeg").empty()) {
    *error =
        "cannot write a video: the ffmpeg program is not installed (apt-get install ffmpeg), "
        "or use --png DIR";
    return false;
  }
  int fd = open(video->temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    *error = "cannot write " + finalPath + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

std::vector<std::string> EncoderArguments(const VideoFormat& format) {
  // H.264 in yuv420p needs even sides: the picture is scaled to the size asked for, then padded.
  std::string filter;
  if (format.inputWidth != format.outputWidth || format.inputHeight != format.outputHeight)
    filter = "scale=" + std::to_string(format.outputWidth) + ":" +
             std::to_string(format.outputHeight) + ":flags=lanczos,";
  filter += "pad=ceil(iw/2)*2:ceil(ih/2)*2";
  const QualitySetting& quality = kQualities[static_cast<int>(format.quality)];
  int crf = format.crf >= 0 ? format.crf : quality.crf;
  return {"-filter_threads",
          std::to_string(kFilterThreads),
          "-vf",
          filter,
          "-c:v",
          "libx264",
          "-preset",
          quality.preset,
          "-crf",
          std::to_string(crf),
          "-pix_fmt",
          "yuv420p",
          "-threads",
          std::to_string(kEncoderThreads),
          "-x264-params",
          "rc-lookahead=" + std::to_string(kEncoderLookahead) +
              ":lookahead-threads=" + std::to_string(kLookaheadThreads)};
}

bool StartVideo(VideoOutput* video, const VideoFormat& format, const std::string& audioWav,
                bool loopAudio, std::string* error) {
  std::vector<std::string> arguments = FfmpegArguments(*video, format, audioWav, loopAudio);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  int status = posix_spawnp(&video->ffmpeg, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (status != 0) {
    close(fds[1]);
    video->ffmpeg = -1;
    *error = std::string("cannot start ffmpeg: ") + std::strerror(status);
    return false;
  }
  video->pipe = fds[1];
  return true;
}

bool WriteVideoFrame(VideoOutput* video, const void* pixels, size_t bytes) {
  const char* at = static_cast<const char*>(pixels);
  while (bytes > 0) {
    ssize_t n = write(video->pipe, at, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool FinishVideo(VideoOutput* video, std::string* error) {
  if (video->pipe >= 0) close(video->pipe);
  video->pipe = -1;
  int status = 0;
  bool exited = video->ffmpeg > 0 && waitpid(video->ffmpeg, &status, 0) == video->ffmpeg;
  video->ffmpeg = -1;
  if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "ffmpeg could not write " + video->finalPath;
    unlink(video->temporaryPath.c_str());
    return false;
  }
  if (std::rename(video->temporaryPath.c_str(), video->finalPath.c_str()) != 0) {
    *error = "cannot write " + video->finalPath + ": " + std::strerror(errno);
    unlink(video->temporaryPath.c_str());
    return false;
  }
  return true;
}

void AbortVideo(VideoOutput* video) {
  if (video->pipe >= 0) close(video->pipe);
  video->pipe = -1;
  if (video->ffmpeg > 0) {
    kill(video->ffmpeg, SIGTERM);
    waitpid(video->ffmpeg, nullptr, 0);
  }
  video->ffmpeg = -1;
  if (!video->temporaryPath.empty()) unlink(video->temporaryPath.c_str());
}
