// The part of FFTW's interface that the AudioFrame builder uses, for the browser build, where
// FFTW is not to be had: one real-input transform of a fixed size, computed by fft_web.cpp.
#pragma once

#include <cstddef>

typedef double fftw_complex[2];
struct WebFftPlan;
typedef WebFftPlan* fftw_plan;

#define FFTW_ESTIMATE 0u

double* fftw_alloc_real(size_t count);
fftw_complex* fftw_alloc_complex(size_t count);
void fftw_free(void* memory);
// The forward transform of n real inputs into n / 2 + 1 complex outputs, unnormalised; n must be
// a power of two (the builder uses 512). Null when it is not or memory is short.
fftw_plan fftw_plan_dft_r2c_1d(int n, double* input, fftw_complex* output, unsigned flags);
void fftw_execute(fftw_plan plan);
void fftw_destroy_plan(fftw_plan plan);
