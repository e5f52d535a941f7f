// The reaction measure. Onsets come from the audio alone, the same way for every script, so that
// the figures of two scripts on the same excerpt can be compared directly.
#include "host/common/reaction.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

#include "host/common/audio_frames.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The analysis window spans about 46 ms, long enough to resolve the bass, short enough that two
// eighth notes at a fast tempo fall into different windows.
constexpr double kWindowSeconds = 0.046;
// Bins above this frequency carry little of what makes a beat and much of the noise.
constexpr double kHighestFluxHz = 11025.0;
// Magnitudes are compressed by log(1 + kLogGain * m), so quiet onsets count as well as loud ones.
constexpr double kLogGain = 1000.0;
// A peak is an onset when it is the largest within this neighbourhood on either side...
constexpr double kPeakSeconds = 0.1;
// ...and rises above kPeakOverMean times the mean strength within this neighbourhood.
constexpr double kMeanSeconds = 0.5;
constexpr double kPeakOverMean = 1.5;
// Peaks below this share of the run's strongest are noise, not onsets.
constexpr double kQuietestPeak = 0.05;

int WindowSize(int sampleRate) {
  int n = 256;
  while (n < sampleRate * kWindowSeconds) n *= 2;
  return n;
}

// The log-magnitude spectrum of the mono mix in the window centred on sample centre.
void LogSpectrum(const AudioSource& source, long long centre, int n, double* input,
                 fftw_complex* output, fftw_plan plan, std::vector<double>* levels) {
  for (int i = 0; i < n; ++i) {
    long long at = centre - n / 2 + i;
    double mono =
        0.5 * (SourceSample(source, source.left, at) + SourceSample(source, source.right, at));
    if (!std::isfinite(mono)) mono = 0;
    input[i] = mono * (0.5 - 0.5 * std::cos(2.0 * kPi * i / (n - 1)));
  }
  fftw_execute(plan);
  for (size_t b = 0; b < levels->size(); ++b) {
    double m = std::hypot(output[b + 1][0], output[b + 1][1]) * 2.0 / n;
    (*levels)[b] = std::log1p(kLogGain * m);
  }
}

double Mean(const std::vector<double>& v, size_t first, size_t last) {
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += v[i];
  return last > first ? sum / static_cast<double>(last - first) : 0.0;
}

}  // namespace

std::vector<double> OnsetStrength(const AudioSource& source, int fps, long long frames) {
  std::vector<double> strength(static_cast<size_t>(std::max(0ll, frames)), 0.0);
  if (frames <= 0 || fps <= 0 || source.sampleRate <= 0) return strength;
  int n = WindowSize(source.sampleRate);
  double* input = fftw_alloc_real(static_cast<size_t>(n));
  fftw_complex* output = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, input, output, FFTW_ESTIMATE);
  size_t bins =
      static_cast<size_t>(std::clamp(kHighestFluxHz * n / source.sampleRate, 1.0, n / 2.0 - 1));
  std::vector<double> previous(bins), current(bins);
  LogSpectrum(source, FrameCentreSample(0, fps, source.sampleRate), n, input, output, plan,
              &previous);
  for (long long k = 1; k < frames; ++k) {
    LogSpectrum(source, FrameCentreSample(k, fps, source.sampleRate), n, input, output, plan,
                &current);
    double flux = 0;
    for (size_t b = 0; b < bins; ++b) flux += std::max(0.0, current[b] - previous[b]);
    strength[static_cast<size_t>(k)] = flux;
    std::swap(previous, current);
  }
  fftw_destroy_plan(plan);
  fftw_free(output);
  fftw_free(input);
  return strength;
}

std::vector<bool> PickOnsets(const std::vector<double>& strength, int fps) {
  size_t count = strength.size();
  std::vector<bool> onsets(count, false);
  if (count == 0) return onsets;
  size_t peak = static_cast<size_t>(std::max(1l, std::lround(kPeakSeconds * fps)));
  size_t reach = static_cast<size_t>(std::max(1l, std::lround(kMeanSeconds * fps)));
  double floor = kQuietestPeak * *std::max_element(strength.begin(), strength.end());
  for (size_t k = 0; k < count; ++k) {
    double s = strength[k];
    if (s <= floor) continue;
    // The largest in its neighbourhood; of equal values only the first counts.
    bool largest = true;
    for (size_t j = k > peak ? k - peak : 0; j <= std::min(count - 1, k + peak) && largest; ++j)
      largest = j < k ? strength[j] < s : strength[j] <= s;
    if (!largest) continue;
    double mean = Mean(strength, k > reach ? k - reach : 0, std::min(count, k + reach + 1));
    onsets[k] = s > kPeakOverMean * mean;
  }
  return onsets;
}

double PictureChange(const uint32_t* previous, const uint32_t* current, int width, int height,
                     int pitch) {
  if (width <= 0 || height <= 0) return 0;
  unsigned long long sum = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* a = previous + static_cast<size_t>(y) * pitch;
    const uint32_t* b = current + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x)
      for (int shift : {0, 8, 16}) {
        int p = static_cast<int>((a[x] >> shift) & 0xFF),
            q = static_cast<int>((b[x] >> shift) & 0xFF);
        sum += static_cast<unsigned>(p > q ? p - q : q - p);
      }
  }
  return static_cast<double>(sum) / (3.0 * width * height);
}

namespace {

// Pearson's correlation of strength[k] with change[k + lag] over k in [first, last).
double Correlation(const std::vector<double>& strength, const std::vector<double>& change,
                   size_t first, size_t last, size_t lag) {
  double n = static_cast<double>(last - first);
  if (n < 2) return NAN;
  double mx = 0, my = 0;
  for (size_t k = first; k < last; ++k) {
    mx += strength[k];
    my += change[k + lag];
  }
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t k = first; k < last; ++k) {
    double dx = strength[k] - mx, dy = change[k + lag] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : NAN;
}

}  // namespace

ReactionFigures MeasureReaction(const std::vector<double>& strength,
                                const std::vector<double>& change, int fps) {
  ReactionFigures figures;
  size_t count = std::min(strength.size(), change.size());
  size_t first =
      std::max<size_t>(1, static_cast<size_t>(std::lround(kReactionSettleSeconds * fps)));
  if (count < first + kMostReactionLag + 2) {
    figures.beatRatio = figures.correlation = NAN;
    return figures;
  }
  // Every lag is measured over the same frames, so that they compare fairly.
  size_t last = count - kMostReactionLag;
  figures.correlation = NAN;
  for (int lag = 0; lag <= kMostReactionLag; ++lag) {
    double r = Correlation(strength, change, first, last, static_cast<size_t>(lag));
    if (std::isnan(figures.correlation) || r > figures.correlation) {
      figures.correlation = r;
      figures.lag = lag;
    }
  }
  std::vector<bool> onsets = PickOnsets(strength, fps);
  double onOnsets = 0, elsewhere = 0;
  size_t others = 0;
  for (size_t k = first; k < last; ++k) {
    double c = change[k + static_cast<size_t>(figures.lag)];
    if (onsets[k]) {
      onOnsets += c;
      ++figures.onsets;
    } else {
      elsewhere += c;
      ++others;
    }
  }
  if (figures.onsets == 0 || others == 0)
    figures.beatRatio = NAN;
  else if (elsewhere <= 0)
    figures.beatRatio = onOnsets > 0 ? INFINITY : NAN;
  else
    figures.beatRatio = (onOnsets / figures.onsets) / (elsewhere / static_cast<double>(others));
  return figures;
}
