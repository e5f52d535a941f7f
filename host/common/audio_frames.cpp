// The AudioFrame builder: waveforms by plain conversion, spectra by a windowed FFT per channel, on
// a decibel scale that follows the loudness of the music.
#include "host/common/audio_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The spectrum shows the 60 dB below the reference; quieter bins are 0.
constexpr double kSpectrumRangeDb = 60.0;
// The reference never falls below this level, so that near-silence stays dark instead of being
// lifted into the range.
constexpr double kQuietestReferenceDb = -60.0;
// How fast the reference falls back after loud passages.
constexpr double kFallDbPerSecond = 6.0;
constexpr double kPi = 3.141592653589793;

int8_t WaveSample(float value) {
  if (std::isnan(value)) return 0;
  double scaled = std::nearbyint(static_cast<double>(value) * 127.0);
  return static_cast<int8_t>(std::clamp(scaled, -128.0, 127.0));
}

// The level of each of the 256 bins above DC, in dB relative to a full-scale sine.
void ChannelSpectrumDb(AudioFrameBuilder* builder, const float* samples, double* levelsDb) {
  double windowSum = 0;
  for (int i = 0; i < kWaveSamples; ++i) {
    // Full scale clips here as it does in the waveform; a float file's wild values would
    // otherwise overflow the transform and leave the level reference infinite for good.
    double s =
        std::isfinite(samples[i]) ? std::clamp(static_cast<double>(samples[i]), -1.0, 1.0) : 0.0;
    builder->fftInput[i] = s * builder->window[i];
    windowSum += builder->window[i];
  }
  fftw_execute(builder->plan);
  for (int b = 0; b < kSpectrumValues; ++b) {
    const fftw_complex& bin = builder->fftOutput[b + 1];
    double magnitude = std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]) * 2.0 / windowSum;
    levelsDb[b] = 20.0 * std::log10(magnitude + 1e-9);
  }
}

int8_t SpectrumValue(double levelDb, double referenceDb) {
  double v = (levelDb - (referenceDb - kSpectrumRangeDb)) / kSpectrumRangeDb * 127.0;
  return static_cast<int8_t>(std::clamp(std::nearbyint(v), 0.0, 127.0));
}

}  // namespace

// Here rather than with the decoding, so that a build without libsndfile (the browser's) can
// analyse audio it decoded itself.
float SourceSample(const AudioSource& source, const std::vector<float>& channel, long long at) {
  long long total = static_cast<long long>(channel.size());
  if (total == 0) return 0.0f;
  at -= source.first;
  if (source.loops) at = ((at % total) + total) % total;
  return at >= 0 && at < total ? channel[static_cast<size_t>(at)] : 0.0f;
}

void InitAudioFrameBuilder(AudioFrameBuilder* builder, int framesPerSecond) {
  builder->fftInput = fftw_alloc_real(kWaveSamples);
  builder->fftOutput = fftw_alloc_complex(kWaveSamples / 2 + 1);
  builder->plan =
      fftw_plan_dft_r2c_1d(kWaveSamples, builder->fftInput, builder->fftOutput, FFTW_ESTIMATE);
  for (int i = 0; i < kWaveSamples; ++i)
    builder->window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (kWaveSamples - 1));
  builder->referenceDb = kQuietestReferenceDb;
  builder->fallPerFrame = kFallDbPerSecond / std::max(1, framesPerSecond);
}

void FreeAudioFrameBuilder(AudioFrameBuilder* builder) {
  if (builder->plan != nullptr) fftw_destroy_plan(builder->plan);
  fftw_free(builder->fftInput);
  fftw_free(builder->fftOutput);
  builder->plan = nullptr;
  builder->fftInput = nullptr;
  builder->fftOutput = nullptr;
  builder->lowPass.clear();
  builder->lowPassRate = 0;
}

void BuildAudioFrame(AudioFrameBuilder* builder, const float* left, const float* right,
                     AudioFrame* frame) {
  std::memset(frame->hostWord, 0, sizeof frame->hostWord);
  for (int i = 0; i < kWaveSamples; ++i) {
    frame->leftWave[i] = WaveSample(left[i]);
    frame->rightWave[i] = WaveSample(right[i]);
  }
  double leftDb[kSpectrumValues], rightDb[kSpectrumValues];
  ChannelSpectrumDb(builder, left, leftDb);
  ChannelSpectrumDb(builder, right, rightDb);
  double loudest = std::max(*std::max_element(leftDb, leftDb + kSpectrumValues),
                            *std::max_element(rightDb, rightDb + kSpectrumValues));
  builder->referenceDb =
      std::max({loudest, builder->referenceDb - builder->fallPerFrame, kQuietestReferenceDb});
  for (int b = 0; b < kSpectrumValues; ++b) {
    frame->leftSpectrum[b] = SpectrumValue(leftDb[b], builder->referenceDb);
    frame->rightSpectrum[b] = SpectrumValue(rightDb[b], builder->referenceDb);
  }
}

namespace {

// The low-pass filter reaches this many source samples per analysis sample to each side; with the
// Blackman window it falls from full to -74 dB over the last tenth of the analysis band.
constexpr int kLowPassReach = 32;

// A windowed-sinc low-pass for a source faster than the analysis rate: it passes what the analysis
// rate can show and stops what lies above half of it, which would otherwise fold down as tones
// that are not in the music. Its taps add up to 1, so levels in the band stay as they are.
void MakeLowPass(AudioFrameBuilder* builder, int sourceRate) {
  builder->lowPassRate = sourceRate;
  builder->lowPass.clear();
  double step = static_cast<double>(sourceRate) / kAnalysisRate;
  if (step <= 1.0) return;
  int half = static_cast<int>(std::ceil(kLowPassReach * step));
  double cutoff = (0.5 - 2.75 / (2 * kLowPassReach)) / step;  // cycles per source sample
  double sum = 0;
  for (int j = -half; j <= half; ++j) {
    double t = 2 * kPi * cutoff * j;
    double sinc = j == 0 ? 1.0 : std::sin(t) / t;
    double w =
        0.42 + 0.5 * std::cos(kPi * j / (half + 1)) + 0.08 * std::cos(2 * kPi * j / (half + 1));
    builder->lowPass.push_back(sinc * w);
    sum += sinc * w;
  }
  for (double& tap : builder->lowPass) tap /= sum;
}

// The source sample at a whole position, through the low-pass filter when there is one.
double FilteredSample(const AudioFrameBuilder& builder, const AudioSource& source,
                      const std::vector<float>& channel, long long at) {
  if (builder.lowPass.empty()) return SourceSample(source, channel, at);
  long long half = static_cast<long long>(builder.lowPass.size() / 2);
  double sum = 0;
  const long long held = at - source.first;
  if (held - half >= 0 && held + half < static_cast<long long>(channel.size())) {
    // Inside the source, as nearly always: the samples straight from the channel.
    const float* x = &channel[static_cast<size_t>(held - half)];
    for (size_t j = 0; j < builder.lowPass.size(); ++j) sum += builder.lowPass[j] * x[j];
    return sum;
  }
  for (long long j = -half; j <= half; ++j)
    sum += builder.lowPass[static_cast<size_t>(j + half)] * SourceSample(source, channel, at + j);
  return sum;
}

// The sample of a channel at a fractional position, by linear interpolation.
float SampleAt(const AudioFrameBuilder& builder, const AudioSource& source,
               const std::vector<float>& channel, double position) {
  double first = std::floor(position);
  long long i = static_cast<long long>(first);
  double a = FilteredSample(builder, source, channel, i);
  double b = FilteredSample(builder, source, channel, i + 1);
  return static_cast<float>(a + (b - a) * (position - first));
}

}  // namespace

void BuildAudioFrameAt(AudioFrameBuilder* builder, const AudioSource& source, long long centre,
                       AudioFrame* frame) {
  if (builder->lowPassRate != source.sampleRate) MakeLowPass(builder, source.sampleRate);
  float left[kWaveSamples], right[kWaveSamples];
  double step = static_cast<double>(source.sampleRate) / kAnalysisRate;
  for (int i = 0; i < kWaveSamples; ++i) {
    double position = static_cast<double>(centre) + (i - kWaveSamples / 2) * step;
    left[i] = SampleAt(*builder, source, source.left, position);
    right[i] = SampleAt(*builder, source, source.right, position);
  }
  BuildAudioFrame(builder, left, right, frame);
}

// The waveform's half width in source samples, the low-pass filter's reach beyond it (MakeLowPass),
// and the interpolation's one sample further on, with one more for the rounding of the positions.
long long FrameReachSamples(int sampleRate) {
  double step = static_cast<double>(sampleRate) / kAnalysisRate;
  long long filter = step > 1.0 ? static_cast<long long>(std::ceil(kLowPassReach * step)) : 0;
  return static_cast<long long>(std::ceil(kWaveSamples / 2 * step)) + filter + 2;
}

long long FrameCentreSample(long long k, int fps, int sampleRate) { return k * sampleRate / fps; }
