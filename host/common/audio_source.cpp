// Audio files through libsndfile: decoding into two float channels, and writing the audio that a
// video is muxed with.
#include "host/common/audio_source.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/down_mix.h"
#include "host/common/mp3_decoder.h"

namespace {

// Frames decoded per read call; any size works, this one keeps the buffer small.
constexpr sf_count_t kDecodeChunkFrames = 4096;
// The highest sample rate audio is recorded at. The frames are filtered down to the analysis rate
// over a reach that grows with the source's rate, so a header claiming far more would make each
// frame take minutes.
constexpr int kHighestSampleRate = 768000;
// The lowest sample rate audio files are made at (telephone speech is 8000 Hz; a few old formats
// go down to 4000). A header claiming less is damaged or hostile: its few seconds of sound would
// become hours of frames.
constexpr int kLowestSampleRate = 4000;

std::string TagText(SNDFILE* file, int tag) {
  const char* text = sf_get_string(file, tag);
  return text != nullptr ? std::string(text) : std::string();
}

// Whether the header of a WAV or AIFF file claims more sample data than the file holds: libsndfile
// then reads what there is and notes "data : CLAIMED (should be HELD)" in its log. A claim of
// 0xFFFFFFFF is the "length unknown" of a file written to a pipe, not a truncation.
bool HeaderClaimsMoreData(SNDFILE* file) {
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
  for (const char* line = log.data(); *line != '\0';) {
    while (*line == ' ') ++line;
    unsigned long long claimed = 0, held = 0;
    if ((std::strncmp(line, "data :", 6) == 0 || std::strncmp(line, "SSND :", 6) == 0) &&
        std::sscanf(line + 6, "%llu (should be %llu)", &claimed, &held) == 2 && claimed > held &&
        claimed != 0xFFFFFFFFull)
      return true;
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return false;
}

// The down-mix of a file with more than two channels: by the positions the file names, else by
// the WAV order of its channel count.
DownMix DownMixOfFile(SNDFILE* file, int channels) {
  std::vector<int> map(static_cast<size_t>(channels), 0);
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                 static_cast<int>(map.size() * sizeof(int))) == SF_FALSE ||
      std::count(map.begin(), map.end(), SF_CHANNEL_MAP_INVALID) == channels)
    map = DefaultChannelMap(channels);
  return DownMixOf(map);
}

// Reads every frame of an open file, splitting the interleaved channels; more than two are mixed
// down. A read error after some audio counts as the end of a damaged file, not a failure.
bool DecodeFrames(SNDFILE* file, const SF_INFO& info, const char* path, AudioSource* source) {
  std::vector<float> chunk(static_cast<size_t>(kDecodeChunkFrames) * info.channels);
  const DownMix mix = info.channels > 2 ? DownMixOfFile(file, info.channels) : DownMix();
  for (;;) {
    sf_count_t got = sf_readf_float(file, chunk.data(), kDecodeChunkFrames);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      const float* frame = &chunk[static_cast<size_t>(i) * info.channels];
      float left = frame[0], right = info.channels > 1 ? frame[1] : frame[0];
      if (info.channels > 2) MixFrame(mix, frame, &left, &right);
      source->left.push_back(left);
      source->right.push_back(right);
    }
  }
  if (info.channels > 2) source->downMix = DownMixNote(path, info.channels, mix);
  return sf_error(file) == SF_ERR_NO_ERROR || !source->left.empty();
}

// libsndfile decodes MPEG audio (a file it recognises by nothing else) with a libmpg123 handle of
// its own that it does not tell to keep quiet, whose notes ("Trying to resync...") would land on
// the terminal between the tools' lines. While libsndfile reads, standard error goes nowhere.
struct QuietErrors {
  int saved = -1;
};

QuietErrors SilenceStandardError() {
  QuietErrors quiet;
  std::fflush(stderr);
  const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nothing < 0) return quiet;
  quiet.saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (quiet.saved >= 0) dup2(nothing, STDERR_FILENO);
  close(nothing);
  return quiet;
}

void RestoreStandardError(QuietErrors* quiet) {
  if (quiet->saved < 0) return;
  std::fflush(stderr);
  dup2(quiet->saved, STDERR_FILENO);
  close(quiet->saved);
  quiet->saved = -1;
}

// A file that exists but cannot be opened says why (its permissions), before libsndfile would
// call it something else.
bool CanOpen(const char* path, std::string* error) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  *error = std::string("cannot open audio file ") + path + ": " + std::strerror(errno);
  return false;
}

// Decodes a file libsndfile reads into the source; false with the error set.
bool DecodeWithLibsndfile(const char* path, AudioSource* source, std::string* error) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) {
    // The file exists and opens (checked before): libsndfile knows no format in it.
    *error = std::string("cannot read ") + path + ": not an audio file";
    return false;
  }
  if (info.samplerate > kHighestSampleRate || info.samplerate < kLowestSampleRate) {
    sf_close(file);
    *error = std::string("cannot read audio file ") + path + ": its sample rate " +
             std::to_string(info.samplerate) + " Hz is outside the " +
             std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate) +
             " Hz that audio files are made at";
    return false;
  }
  *source = AudioSource();
  source->sampleRate = info.samplerate;
  source->title = TagText(file, SF_STR_TITLE);
  source->artist = TagText(file, SF_STR_ARTIST);
  bool decoded =
      info.channels >= 1 && info.samplerate > 0 && DecodeFrames(file, info, path, source);
  long long frames = static_cast<long long>(source->left.size());
  // Of an MPEG stream (one with bytes before its first frame comes this way) libsndfile only
  // estimates the length from the file's size, so only a header's own claim counts.
  const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  bool endsEarly = sf_error(file) != SF_ERR_NO_ERROR || HeaderClaimsMoreData(file) ||
                   (info.frames != SF_COUNT_MAX && info.frames > frames && !estimated);
  if (decoded && frames > 0 && endsEarly)
    source->warning = EndsEarlyWarning(path, frames, info.samplerate);
  sf_close(file);
  if (!decoded || source->left.empty()) {
    *error = std::string("cannot read audio file ") + path + ": it holds no decodable audio";
    return false;
  }
  return true;
}

}  // namespace

std::string FileStem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool LoadAudioFile(const char* path, AudioSource* source, std::string* error) {
  struct stat status;
  if (stat(path, &status) != 0) {
    *error = std::string("cannot open audio file ") + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    *error = std::string("audio file ") + path + " is a directory";
    return false;
  }
  // A pipe or a device would block the open or the read for good, out of reach of Ctrl-C.
  if (!S_ISREG(status.st_mode)) {
    *error = std::string("audio file ") + path + " is not a regular file";
    return false;
  }
  if (!CanOpen(path, error)) return false;
  if (HoldsMpegAudio(path)) return DecodeMp3File(path, source, error);
  QuietErrors quiet = SilenceStandardError();
  const bool decoded = DecodeWithLibsndfile(path, source, error);
  RestoreStandardError(&quiet);
  return decoded;
}

bool AudioFileLength(const char* path, long long* frames, int* sampleRate) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || HoldsMpegAudio(path)) return false;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  QuietErrors quiet = SilenceStandardError();
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  RestoreStandardError(&quiet);
  if (file == nullptr) return false;
  const bool known = info.frames != SF_COUNT_MAX && info.samplerate > 0 &&
                     (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
  sf_close(file);
  if (!known) return false;
  *frames = static_cast<long long>(info.frames);
  *sampleRate = info.samplerate;
  return true;
}

std::string EndsEarlyWarning(const char* path, long long decodedFrames, int sampleRate) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(decodedFrames) / sampleRate);
  return std::string("audio file ") + path + " ends before its header says; its first " + seconds +
         " seconds are used";
}

bool WriteWavFile(const char* path, const AudioSource& source, long long first, long long count) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = source.sampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (file == nullptr) return false;
  std::vector<float> chunk(static_cast<size_t>(kDecodeChunkFrames) * 2);
  bool ok = true;
  for (long long done = 0; done < count && ok;) {
    long long n = std::min<long long>(kDecodeChunkFrames, count - done);
    for (long long i = 0; i < n; ++i) {
      long long at = first + done + i;
      chunk[static_cast<size_t>(2 * i)] = SourceSample(source, source.left, at);
      chunk[static_cast<size_t>(2 * i + 1)] = SourceSample(source, source.right, at);
    }
    ok = sf_writef_float(file, chunk.data(), n) == n;
    done += n;
  }
  return sf_close(file) == 0 && ok;
}
