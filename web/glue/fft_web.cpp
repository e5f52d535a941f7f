// The real-input transform behind web/glue/fftw/fftw3.h: an iterative radix-2 transform over the n
// inputs taken as complex numbers with no imaginary part. The browser's spectra agree with the
// other hosts' to the rounding of the last bits, which the 8-bit spectrum values almost never see.
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "fftw3.h"

struct WebFftPlan {
  int n;
  double* input;
  fftw_complex* output;
  std::vector<double> real, imaginary;  // the working arrays, in bit-reversed order first
  std::vector<double> cosines, sines;   // of 2 pi k / n for k below n / 2
  std::vector<int> reversed;            // the bit-reversed index of each input
};

double* fftw_alloc_real(size_t count) {
  return static_cast<double*>(std::calloc(count, sizeof(double)));
}

fftw_complex* fftw_alloc_complex(size_t count) {
  return static_cast<fftw_complex*>(std::calloc(count, sizeof(fftw_complex)));
}

void fftw_free(void* memory) { std::free(memory); }

fftw_plan fftw_plan_dft_r2c_1d(int n, double* input, fftw_complex* output, unsigned) {
  if (n < 2 || (n & (n - 1)) != 0) return nullptr;
  WebFftPlan* plan = new (std::nothrow) WebFftPlan{n, input, output, {}, {}, {}, {}, {}};
  if (plan == nullptr) return nullptr;
  plan->real.assign(n, 0.0);
  plan->imaginary.assign(n, 0.0);
  plan->reversed.assign(n, 0);
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    plan->reversed[i] = r;
  }
  const double kTwoPi = 6.283185307179586;
  for (int k = 0; k < n / 2; ++k) {
    plan->cosines.push_back(std::cos(kTwoPi * k / n));
    plan->sines.push_back(std::sin(kTwoPi * k / n));
  }
  return plan;
}

// Butterflies of growing span; the forward transform turns by e^(-2 pi i k / n).
void fftw_execute(fftw_plan plan) {
  if (plan == nullptr) return;
  const int n = plan->n;
  double* re = plan->real.data();
  double* im = plan->imaginary.data();
  for (int i = 0; i < n; ++i) {
    re[plan->reversed[i]] = plan->input[i];
    im[plan->reversed[i]] = 0.0;
  }
  for (int span = 1; span < n; span *= 2) {
    const int stride = n / (2 * span);
    for (int start = 0; start < n; start += 2 * span) {
      for (int j = 0; j < span; ++j) {
        const double c = plan->cosines[j * stride], s = -plan->sines[j * stride];
        const int a = start + j, b = a + span;
        const double tr = re[b] * c - im[b] * s, ti = re[b] * s + im[b] * c;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
  for (int k = 0; k <= n / 2; ++k) {
    plan->output[k][0] = re[k];
    plan->output[k][1] = im[k];
  }
}

void fftw_destroy_plan(fftw_plan plan) { delete plan; }
