// The AudioFrame builder: waveform conversion, spectra that stay in 0..127 and fill the range for
// loud and quiet music alike, the analysis rate, and frame timing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/frame_clock.h"

namespace {

struct Builder {
  explicit Builder(int fps = 30) { InitAudioFrameBuilder(&b, fps); }
  ~Builder() { FreeAudioFrameBuilder(&b); }
  AudioFrameBuilder b;
};

AudioSource Sine(double amplitude, double frequency, int rate, double seconds) {
  AudioSource s;
  s.sampleRate = rate;
  size_t n = static_cast<size_t>(seconds * rate);
  for (size_t i = 0; i < n; ++i) {
    float v = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * i / rate));
    s.left.push_back(v);
    s.right.push_back(v);
  }
  return s;
}

int Loudest(const int8_t* spectrum) {
  int best = 0;
  for (int b = 1; b < kSpectrumValues; ++b)
    if (spectrum[b] > spectrum[best]) best = b;
  return best;
}

}  // namespace

TEST(AudioFrames, WaveSamplesAreScaledRoundedAndClamped) {
  struct Case {
    float in;
    int out;
  };
  const Case cases[] = {{0.0f, 0},
                        {1.0f, 127},
                        {-1.0f, -127},
                        {0.5f, 64},
                        {-0.5f, -64},
                        {3.0f, 127},
                        {-3.0f, -128},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 127}};
  Builder builder;
  for (const Case& c : cases) {
    std::vector<float> left(kWaveSamples, c.in), right(kWaveSamples, -c.in);
    AudioFrame frame;
    BuildAudioFrame(&builder.b, left.data(), right.data(), &frame);
    EXPECT_EQ(frame.leftWave[100], c.out) << c.in;
    for (int b = 0; b < kSpectrumValues; ++b) {
      ASSERT_GE(frame.leftSpectrum[b], 0) << c.in;
      ASSERT_GE(frame.rightSpectrum[b], 0) << c.in;
    }
  }
}

TEST(AudioFrames, HostWordIsZeroAndSilenceIsDark) {
  Builder builder;
  AudioSource silence = Sine(0.0, 440, 44100, 1.0);
  AudioFrame frame;
  std::memset(&frame, 0x55, sizeof frame);
  BuildAudioFrameAt(&builder.b, silence, 1000, &frame);
  for (uint8_t byte : frame.hostWord) EXPECT_EQ(byte, 0);
  for (int b = 0; b < kSpectrumValues; ++b) EXPECT_EQ(frame.leftSpectrum[b], 0);
}

// A sine shows as a peak at its frequency's bin (43 Hz apart at the analysis rate), reaching the
// top of the range whether it is loud or 40 dB quieter.
TEST(AudioFrames, LoudAndQuietSinesBothReachTheTop) {
  for (double amplitude : {0.9, 0.009}) {
    Builder builder;
    AudioSource tone = Sine(amplitude, 2000, 44100, 1.0);
    AudioFrame frame;
    for (int k = 0; k < 10; ++k)
      BuildAudioFrameAt(&builder.b, tone, FrameCentreSample(k, 30, 44100) + 4000, &frame);
    int bin = Loudest(frame.leftSpectrum);
    EXPECT_NEAR(bin + 1, 2000.0 / (kAnalysisRate / 2.0 / 256), 1.5) << amplitude;
    EXPECT_GE(frame.leftSpectrum[bin], 120) << amplitude;
    EXPECT_LT(frame.leftSpectrum[bin + 20], 40) << amplitude;
  }
}

// After a loud passage the scale follows the music down within a few seconds.
TEST(AudioFrames, ScaleRecoversAfterALoudPassage) {
  Builder builder(30);
  AudioSource loud = Sine(0.9, 1000, 44100, 1.0), quiet = Sine(0.009, 1000, 44100, 1.0);
  AudioFrame frame;
  BuildAudioFrameAt(&builder.b, loud, 8000, &frame);
  BuildAudioFrameAt(&builder.b, quiet, 8000, &frame);
  int bin = Loudest(frame.leftSpectrum);
  EXPECT_LT(frame.leftSpectrum[bin], 60);
  for (int k = 0; k < 30 * 8; ++k) BuildAudioFrameAt(&builder.b, quiet, 8000, &frame);
  EXPECT_GE(frame.leftSpectrum[bin], 120);
}

// The frames sample the audio at the analysis rate, so files of different rates look alike.
TEST(AudioFrames, SourceRateDoesNotChangeTheFrame) {
  Builder a, b;
  AudioSource at44 = Sine(0.7, 300, 44100, 1.0), at48 = Sine(0.7, 300, 48000, 1.0);
  AudioFrame fa, fb;
  BuildAudioFrameAt(&a.b, at44, FrameCentreSample(15, 30, 44100), &fa);
  BuildAudioFrameAt(&b.b, at48, FrameCentreSample(15, 30, 48000), &fb);
  for (int i = 0; i < kWaveSamples; ++i) EXPECT_NEAR(fa.leftWave[i], fb.leftWave[i], 1) << i;
  for (int i = 0; i < kSpectrumValues; ++i)
    EXPECT_NEAR(fa.leftSpectrum[i], fb.leftSpectrum[i], 3) << i;
}

// Tones above what the analysis rate can show must not fold down into the band as tones that are
// not in the music, whatever the source's rate; tones inside the band keep their bin and level.
TEST(AudioFrames, FasterSourcesShowOnlyTheirContentInsideTheBand) {
  struct Case {
    double frequency;
    int rate;
    bool inBand;
  };
  const Case cases[] = {{15000, 44100, false}, {30000, 96000, false}, {12000, 48000, false},
                        {1000, 96000, true},   {9000, 44100, true},   {3000, 8000, true}};
  for (const Case& c : cases) {
    Builder builder;
    AudioSource tone = Sine(0.9, c.frequency, c.rate, 1.0);
    // A loud frame first sets the level reference near full scale, as music would.
    AudioSource loud = Sine(0.9, 1000, c.rate, 1.0);
    AudioFrame frame;
    BuildAudioFrameAt(&builder.b, loud, c.rate / 2, &frame);
    BuildAudioFrameAt(&builder.b, tone, c.rate / 2, &frame);
    int bin = Loudest(frame.leftSpectrum);
    if (c.inBand) {
      EXPECT_NEAR(bin + 1, c.frequency / (kAnalysisRate / 2.0 / 256), 1.5) << c.frequency;
      EXPECT_GE(frame.leftSpectrum[bin], 110) << c.frequency << " at " << c.rate;
    } else {
      // 60 dB of range map to 127: a folded tone would stand near the top, one stopped by the
      // filter lies more than 60 dB down.
      EXPECT_EQ(frame.leftSpectrum[bin], 0) << c.frequency << " at " << c.rate << " in bin " << bin;
    }
  }
}

// Float files may hold any value; the spectrum stays in its range and recovers afterwards.
TEST(AudioFrames, WildFloatValuesLeaveTheScaleUsable) {
  Builder builder;
  AudioFrame frame;
  for (float wild : {3.0e38f, -3.0e38f, 1.0e20f}) {
    std::vector<float> left(kWaveSamples), right(kWaveSamples, 0.0f);
    for (int i = 0; i < kWaveSamples; ++i) left[i] = i % 2 == 0 ? wild : -wild;
    BuildAudioFrame(&builder.b, left.data(), right.data(), &frame);
    for (int b = 0; b < kSpectrumValues; ++b) {
      ASSERT_GE(frame.leftSpectrum[b], 0) << wild;
      ASSERT_LE(frame.leftSpectrum[b], 127) << wild;
    }
  }
  AudioSource tone = Sine(0.5, 2000, 22050, 1.0);
  BuildAudioFrameAt(&builder.b, tone, 5000, &frame);
  int bin = Loudest(frame.leftSpectrum);
  EXPECT_NEAR(bin + 1, 2000.0 / (kAnalysisRate / 2.0 / 256), 1.5);
  EXPECT_GT(frame.leftSpectrum[bin], 60);
}

TEST(AudioFrames, FrameCentresAndEdgesOfTheSource) {
  EXPECT_EQ(FrameCentreSample(0, 30, 44100), 0);
  EXPECT_EQ(FrameCentreSample(1, 30, 44100), 1470);
  EXPECT_EQ(FrameCentreSample(7, 24, 48000), 14000);
  // A frame centred on the first sample has silence in its first half.
  Builder builder;
  AudioSource tone = Sine(0.5, 500, 22050, 0.5);
  AudioFrame frame;
  BuildAudioFrameAt(&builder.b, tone, 0, &frame);
  for (int i = 0; i < kWaveSamples / 2; ++i) ASSERT_EQ(frame.leftWave[i], 0) << i;
  BuildAudioFrameAt(&builder.b, tone, 10 * 22050, &frame);  // far past the end
  for (int i = 0; i < kWaveSamples; ++i) ASSERT_EQ(frame.rightWave[i], 0) << i;
}

// A looping source (the demo track in long runs) reads on from its start past its end.
TEST(AudioFrames, LoopingSourceWrapsAround) {
  AudioSource tone = Sine(0.5, 700, 22050, 1.0);
  tone.loops = true;
  Builder a, b;
  AudioFrame early, late;
  BuildAudioFrameAt(&a.b, tone, 3000, &early);
  BuildAudioFrameAt(&b.b, tone, 3000 + 5 * 22050, &late);
  EXPECT_EQ(std::memcmp(&early, &late, sizeof early), 0);
  tone.loops = false;
  BuildAudioFrameAt(&b.b, tone, 3000 + 5 * 22050, &late);
  EXPECT_EQ(late.leftWave[10], 0);
}

TEST(FrameClock, TicksFollowTheStartAndTheFrameRateInIntegers) {
  struct Case {
    uint32_t start;
    long long frame;
    int fps;
    uint32_t tick;
  };
  const Case cases[] = {
      {0, 0, 30, 0},
      {0, 1, 30, 33},
      {0, 2, 30, 66},
      {0, 3, 30, 100},
      {10, 7, 24, 301},
      {5000, 600, 30, 25000},
      {4294967295u, 1, 1000, 0},  // wraps like the millisecond tick
      {4294967000u, 30, 30, 704},
      {0, 100000000, 1, 1215752192u},  // 10^11 ms, kept modulo 2^32
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameTick(c.start, c.frame, c.fps), c.tick) << c.start << " " << c.frame;
}
