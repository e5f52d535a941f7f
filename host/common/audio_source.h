// Decoded audio as the hosts use it: two channels of float samples at the source's rate, with the
// song's title and artist when the file carries them.
#pragma once

#include <string>
#include <vector>

struct AudioSource {
  std::vector<float> left;
  std::vector<float> right;
  int sampleRate = 44100;
  std::string title;  // from the file's tags, empty when it has none
  std::string artist;
  bool loops = false;  // positions past the end start again from the beginning (the demo track)
  // The stream position of left[0] and right[0]. A live host keeps only a window of a longer
  // stream; positions stay those of the stream, so that a frame's sample positions (and with them
  // the interpolation's arithmetic) are the same as for the whole file held from position 0.
  long long first = 0;
  std::string warning;  // one line for the user when the file was read only in part, else empty
  std::string downMix;  // one line for the user when more than two channels were mixed down
};

// Decodes a whole audio file (anything libsndfile reads: WAV, FLAC, Ogg; MP3 through libmpg123). A
// mono file feeds both channels; a file with more than two channels is mixed down to two
// (down_mix.h), with source->downMix saying so. A file
// that ends before its header says (a truncated download or copy) is decoded as far as it goes,
// with source->warning saying so. On failure returns false and leaves one line for the user in
// *error.
bool LoadAudioFile(const char* path, AudioSource* source, std::string* error);

// The length a file's header gives, without decoding it: true with *frames and *sampleRate when
// libsndfile knows the length exactly (not for MPEG audio, whose length it only estimates, nor for
// a stream of unknown length), false otherwise.
bool AudioFileLength(const char* path, long long* frames, int* sampleRate);

// The warning for a file whose audio ends after the given number of frames, before its header
// says it should.
std::string EndsEarlyWarning(const char* path, long long decodedFrames, int sampleRate);

// Writes the samples from first to first + count as a 16-bit stereo WAV file (silence past the end
// of the source). Returns false when the file cannot be written.
bool WriteWavFile(const char* path, const AudioSource& source, long long first, long long count);

// The built-in demo track: a beat with bass and chords, made in code. It is the given length, at
// most kDemoLoopSeconds; a source that loops stands in for longer runs.
constexpr double kDemoLoopSeconds = 64.0;  // eight rounds of the track's four bars
void SynthesiseDemoTrack(double seconds, int sampleRate, AudioSource* source);

// The sample of a channel at a stream position, wrapped into the source when it loops; 0 when the
// position lies outside a source that does not loop.
float SourceSample(const AudioSource& source, const std::vector<float>& channel, long long at);

// The file name without its folders and its last extension, used as the title of untagged files.
std::string FileStem(const std::string& path);
