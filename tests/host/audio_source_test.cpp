// Decoding audio files, writing the muxed WAV, and the demo track.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include <sndfile.h>

#include "host/common/audio_source.h"
#include "host/common/down_mix.h"
#include "host_test_support.h"

namespace {

// A 16-bit stereo PCM WAV of silence whose header claims the given sample rate.
std::string WavClaimingRate(uint32_t rate, uint32_t frames) {
  // Bytes go out lowest first, as WAV needs: 8000 is 0x1F40 and becomes 40 1F 00 00. Both helpers
  // return a std::string with its own length, so the zero bytes survive the joining below.
  auto word = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto half = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // Two channels of 16 bits make four bytes a frame, so 50 frames give 200 bytes of zeros.
  std::string data(frames * 4, '\0');
  // The RIFF size leaves out its own eight leading bytes: 36 bytes of header remain, so 200 data
  // bytes give 236. The rate touches only header fields, which keeps the file small at any rate.
  // At 1000000000 the byte rate is 4000000000, still within 32 bits.
  return "RIFF" + word(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + word(16) + half(1) +
         half(2) + word(rate) + word(rate * 4) + half(4) + half(16) + "data" +
         word(static_cast<uint32_t>(data.size())) + data;
}

}  // namespace

TEST(AudioSource, DecodesWavWithTagsAndRoundTripsThroughTheWriter) {
  TemporaryFolder folder;
  WriteTestWav(folder.File("tagged.wav"), 0.5, 48000, "A Title", "An Artist");
  AudioSource source;
  std::string error;
  ASSERT_TRUE(LoadAudioFile(folder.File("tagged.wav").c_str(), &source, &error)) << error;
  EXPECT_EQ(source.sampleRate, 48000);
  EXPECT_EQ(source.left.size(), 24000u);
  EXPECT_EQ(source.title, "A Title");
  EXPECT_EQ(source.artist, "An Artist");
  // Past the end the writer adds silence.
  ASSERT_TRUE(WriteWavFile(folder.File("copy.wav").c_str(), source, 100, 30000));
  AudioSource copy;
  ASSERT_TRUE(LoadAudioFile(folder.File("copy.wav").c_str(), &copy, &error)) << error;
  // The copy starts at source frame 100, so frames 100 to 23999 fill its first 23900 and the other
  // 6100 are padding.
  ASSERT_EQ(copy.left.size(), 30000u);
  // The source handed to the writer had a title, so an empty one here shows that tags are not
  // carried over.
  EXPECT_TRUE(copy.title.empty());
  // Every 97th frame is compared, and the loop stops where the source's own frames run out. The
  // tolerance of 1/16384 is two steps of a 16-bit sample, room for rounding on the way out and
  // back.
  for (size_t i = 0; i < 23900; i += 97) {
    ASSERT_NEAR(copy.left[i], source.left[i + 100], 1.0 / 16384) << i;
    ASSERT_NEAR(copy.right[i], source.right[i + 100], 1.0 / 16384) << i;
  }
  // Frame 29000 lies in the padding, which has to be exactly zero.
  EXPECT_EQ(copy.left[29000], 0.0f);
}

// Real recordings' rates, high and low, are all read.
TEST(AudioSource, RatesFromTelephoneToStudioAreRead) {
  TemporaryFolder folder;
  for (uint32_t rate : {4000u, 8000u, 96000u, 192000u, 768000u}) {
    WriteFile(folder.File("rate.wav"), WavClaimingRate(rate, 50));
    AudioSource source;
    std::string error;
    ASSERT_TRUE(LoadAudioFile(folder.File("rate.wav").c_str(), &source, &error)) << rate << error;
    EXPECT_EQ(source.sampleRate, static_cast<int>(rate));
    EXPECT_EQ(source.left.size(), 50u);
  }
}

// A header claiming a rate no audio file is made at would turn seconds of sound into hours of
// frames (2 s of 44.1 kHz audio claimed at 1 Hz: a 49-hour render): refused, saying so.
TEST(AudioSource, RatesNoAudioFileUsesAreRefused) {
  TemporaryFolder folder;
  for (uint32_t rate : {1u, 100u, 3999u, 768001u}) {
    WriteFile(folder.File("rate.wav"), WavClaimingRate(rate, 88200));
    AudioSource source;
    std::string error;
    EXPECT_FALSE(LoadAudioFile(folder.File("rate.wav").c_str(), &source, &error)) << rate;
    EXPECT_NE(error.find("its sample rate " + std::to_string(rate) + " Hz is outside"),
              std::string::npos)
        << error;
  }
}

TEST(AudioSource, MonoFeedsBothChannels) {
  TemporaryFolder folder;
  ASSERT_TRUE(WriteWavSamples(folder.File("mono.wav"), 8000, 1, {0.5f, -0.5f, 0.25f, 0.0f}));
  AudioSource source;
  std::string error;
  ASSERT_TRUE(LoadAudioFile(folder.File("mono.wav").c_str(), &source, &error)) << error;
  ASSERT_EQ(source.left.size(), 4u);
  EXPECT_EQ(source.left, source.right);
  EXPECT_FLOAT_EQ(source.left[1], -0.5f);
}

// All these paths go through the same three checks: the load fails, the error holds the path as
// given, and it has no line break, not even at the end. The pipe has no writer and /dev/zero has
// no end, so the loader must refuse them without waiting for data or reading to the end, or the
// test would hang.
TEST(AudioSource, UnusableFilesGiveOneLineNamingTheFile) {
  TemporaryFolder folder;
  WriteFile(folder.File("notes.txt"), "this is not audio\n");
  WriteFile(folder.File("empty.wav"), "");
  // Filtering such a source down to the analysis rate would take minutes a frame.
  WriteFile(folder.File("gigahertz.wav"), WavClaimingRate(1000000000u, 100));
  ASSERT_EQ(mkfifo(folder.File("pipe.wav").c_str(), 0644), 0);  // opening it would block
  // The braced list needs a single element type, hence the std::string around the last literal.
  for (const std::string& path :
       {folder.File("missing.wav"), folder.File("notes.txt"), folder.File("empty.wav"), folder.path,
        folder.File("gigahertz.wav"), folder.File("pipe.wav"), std::string("/dev/zero")}) {
    AudioSource source;
    std::string error;
    EXPECT_FALSE(LoadAudioFile(path.c_str(), &source, &error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Both runs get the same length and rate and are compared sample for sample, so randomness or
// state carried from one call to the next would fail here.
TEST(AudioSource, DemoTrackIsTheSameEveryTimeAndNotSilent) {
  AudioSource a, b;
  SynthesiseDemoTrack(12.0, 44100, &a);
  SynthesiseDemoTrack(12.0, 44100, &b);
  ASSERT_EQ(a.left.size(), b.left.size());
  EXPECT_GE(a.left.size(), 12u * 44100);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_NE(a.left, a.right);  // stereo
  // Loud enough to see in every second, never beyond full scale.
  for (int second = 0; second < 12; ++second) {
    // The sums start afresh for each second, so a loud passage cannot hide a quiet one. Only the
    // left channel is measured.
    double energy = 0, largest = 0;
    for (int i = 0; i < 44100; ++i) {
      double v = a.left[static_cast<size_t>(second * 44100 + i)];
      energy += v * v;
      largest = std::max(largest, std::fabs(v));
    }
    // This is the root mean square of the second. A steady sine with a peak of 0.1 has about 0.07
    // and would pass.
    EXPECT_GT(std::sqrt(energy / 44100), 0.05) << second;
    EXPECT_LE(largest, 1.0) << second;
  }
  EXPECT_FALSE(a.title.empty());
}

// Only a dot in the last path component counts, and only the last such dot: song.tar.ogg loses
// .ogg alone. The dot in dir.d belongs to a folder, and a leading dot is part of the name, so
// .hidden stays whole.
TEST(AudioSource, FileStemDropsFoldersAndTheLastExtension) {
  EXPECT_EQ(FileStem("/music/Band - Song.flac"), "Band - Song");
  EXPECT_EQ(FileStem("song.tar.ogg"), "song.tar");
  EXPECT_EQ(FileStem("noextension"), "noextension");
  EXPECT_EQ(FileStem("dir.d/.hidden"), ".hidden");
}

// The formats a user is likely to have, each written with libsndfile and decoded back. A format
// this machine's libsndfile cannot write is left out.
TEST(AudioSource, DecodesFlacOggAndMp3) {
  struct Format {
    const char* name;
    int format;
  };
  const Format formats[] = {{"song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                            {"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                            {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
  TemporaryFolder folder;
  // Counts the formats really tested, so that skipped encoders cannot leave the test passing with
  // nothing checked.
  int decoded = 0;
  for (const Format& f : formats) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = f.format;
    SNDFILE* file = sf_open(folder.File(f.name).c_str(), SFM_WRITE, &info);
    if (file == nullptr) continue;
    sf_set_string(file, SF_STR_TITLE, "Encoded");
    std::vector<float> samples(44100 * 2);
    // The index runs over interleaved samples, so each channel advances 0.02 radians a frame,
    // about 140 Hz at this rate, with the right one 0.01 ahead.
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<float>(0.3 * std::sin(i * 0.01));
    sf_writef_float(file, samples.data(), 44100);
    sf_close(file);
    AudioSource source;
    std::string error;
    ASSERT_TRUE(LoadAudioFile(folder.File(f.name).c_str(), &source, &error)) << error;
    EXPECT_NEAR(static_cast<double>(source.left.size()), 44100.0, 3000.0) << f.name;  // coders pad
    // Vorbis and MP3 are lossy, so the peak is compared with the 0.3 that went in, not the single
    // samples.
    float largest = 0;
    for (float v : source.left) largest = std::max(largest, std::fabs(v));
    EXPECT_NEAR(largest, 0.3, 0.05) << f.name;
    ++decoded;
  }
  EXPECT_GE(decoded, 2);  // Debian's libsndfile writes FLAC and Ogg Vorbis at least
}

// MP3 goes through libmpg123 told to keep quiet, and gives the very samples and tags libsndfile
// gives for the file.
TEST(AudioSource, Mp3DecodesAsLibsndfileDoes) {
  TemporaryFolder folder;
  std::string path = folder.File("song.mp3");
  if (!WriteTestTone(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1.0, "Encoded"))
    GTEST_SKIP() << "no MP3 encoder";
  AudioSource source;
  std::string error;
  ASSERT_TRUE(LoadAudioFile(path.c_str(), &source, &error)) << error;
  EXPECT_EQ(source.title, "Encoded");
  EXPECT_EQ(source.warning, "");
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  // sf_open has filled in the frame count. Each frame takes two floats, left at 2 * i and right at
  // 2 * i + 1.
  std::vector<float> expected(static_cast<size_t>(info.frames) * 2);
  ASSERT_EQ(sf_readf_float(file, expected.data(), info.frames), info.frames);
  sf_close(file);
  ASSERT_EQ(source.left.size(), static_cast<size_t>(info.frames));
  // Equality is exact, with no tolerance: both decoding paths must give the same floats.
  for (size_t i = 0; i < source.left.size(); ++i) {
    ASSERT_EQ(source.left[i], expected[2 * i]) << i;
    ASSERT_EQ(source.right[i], expected[2 * i + 1]) << i;
  }
}

// A file cut off half way (a download or copy that stopped) is decoded as far as it goes, with
// one warning line naming it; a whole file has no warning.
TEST(AudioSource, TruncatedFilesDecodeAsFarAsTheyGoWithAWarning) {
  struct Format {
    const char* name;
    int format;
  };
  const Format formats[] = {{"song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                            {"song.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                            {"song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                            {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
  TemporaryFolder folder;
  for (const Format& f : formats) {
    std::string whole = folder.File(f.name), cut = folder.File(std::string("cut-") + f.name);
    if (!WriteTestTone(whole, f.format, 1.0, nullptr)) continue;
    std::string bytes = ReadFile(whole);
    // One second of 16-bit stereo is 176400 data bytes, so half the WAV holds roughly 22050
    // frames. In compressed formats half the bytes need not be half the time, hence the wide
    // bounds of 10000 and 34000.
    WriteFile(cut, bytes.substr(0, bytes.size() / 2));
    AudioSource source;
    std::string error;
    ASSERT_TRUE(LoadAudioFile(whole.c_str(), &source, &error)) << error;
    EXPECT_EQ(source.warning, "") << f.name;
    // The source still holds the 44100 frames of the whole file. The load has to replace them,
    // since keeping or extending them would break the upper bound.
    ASSERT_TRUE(LoadAudioFile(cut.c_str(), &source, &error)) << f.name << error;
    EXPECT_GT(source.left.size(), 10000u) << f.name;
    EXPECT_LT(source.left.size(), 34000u) << f.name;
    // Adds the format's name to any failure message in the rest of this pass.
    SCOPED_TRACE(f.name);
    EXPECT_NE(source.warning.find(cut), std::string::npos) << source.warning;
    EXPECT_NE(source.warning.find("ends before its header says"), std::string::npos)
        << source.warning;
    EXPECT_EQ(source.warning.find('\n'), std::string::npos);
  }
}

// A multichannel file is mixed down by the usual rule: the centre and the surrounds at -3 dB into
// their sides, the LFE left out; a centre-only 5.1 file (silent before, when only channels 1 and 2
// were heard) sounds on both sides, and the note says so once.
TEST(AudioSource, MultichannelFilesAreMixedDownToTwo) {
  struct Case {
    int channels;
    int sounding;  // the one channel with the tone
    float left;    // its gain into the mix
    float right;
  };
  const float h = 0.70710678f;
  const Case cases[] = {{6, 2, h, h}, {6, 3, 0, 0}, {6, 4, h, 0}, {6, 5, 0, h}, {6, 0, 1, 0},
                        {3, 2, h, h}, {4, 3, 0, h}, {8, 6, h, 0}, {8, 7, 0, h}, {10, 9, h, h}};
  TemporaryFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.File("multi.wav");
    std::vector<float> frames(static_cast<size_t>(800 * c.channels), 0.0f);
    for (int i = 0; i < 800; ++i)
      frames[static_cast<size_t>(i * c.channels + c.sounding)] = 0.5f * std::sin(i * 0.3f);
    ASSERT_TRUE(WriteWavSamples(path, 8000, c.channels, frames));
    AudioSource source;
    std::string error;
    ASSERT_TRUE(LoadAudioFile(path.c_str(), &source, &error)) << error;
    ASSERT_EQ(source.left.size(), 800u);
    SCOPED_TRACE(std::to_string(c.channels) + " channels, sounding " + std::to_string(c.sounding));
    for (int i = 0; i < 800; i += 7) {
      const float tone = frames[static_cast<size_t>(i * c.channels + c.sounding)];
      EXPECT_NEAR(source.left[static_cast<size_t>(i)], c.left * tone, 1e-3) << i;
      EXPECT_NEAR(source.right[static_cast<size_t>(i)], c.right * tone, 1e-3) << i;
    }
    EXPECT_NE(source.downMix.find(path + " has " + std::to_string(c.channels) + " channels"),
              std::string::npos)
        << source.downMix;
  }
  EXPECT_EQ(DownMixOf(DefaultChannelMap(6)).layout, "5.1");
  // The note names only the kinds of channel the file has: a quad file has no centre and no LFE.
  struct Note {
    int channels;
    const char* tail;
  };
  const Note notes[] = {
      {6,
       " (5.1): every channel is mixed down to two, centre and surrounds at -3 dB, the LFE left out"},
      {4, " (quad): every channel is mixed down to two, surrounds at -3 dB"},
      {3, ": every channel is mixed down to two, centre at -3 dB"},
      {5, " (5.0): every channel is mixed down to two, centre and surrounds at -3 dB"},
  };
  for (const Note& n : notes)
    EXPECT_EQ(DownMixNote("f.wav", n.channels, DownMixOf(DefaultChannelMap(n.channels))),
              "audio file f.wav has " + std::to_string(n.channels) + " channels" + n.tail);
  // Loud channels together stay within full scale.
  DownMix mix = DownMixOf(DefaultChannelMap(6));
  const float loud[6] = {1, 1, 1, 1, 1, 1};
  float left = 0, right = 0;
  MixFrame(mix, loud, &left, &right);
  EXPECT_EQ(left, 1.0f);
  EXPECT_EQ(right, 1.0f);
  // Stereo and mono files are read exactly as before, with no note.
  WriteTestWav(folder.File("stereo.wav"), 0.1, 8000, "", "");
  AudioSource stereo;
  std::string error;
  ASSERT_TRUE(LoadAudioFile(folder.File("stereo.wav").c_str(), &stereo, &error));
  EXPECT_EQ(stereo.downMix, "");
}
