// Builds the host's AudioFrame records from decoded audio: the waveforms as signed 8-bit samples
// and the spectra from an FFT of each channel, scaled so that loud and quiet music both fill the
// range 0..127 that the module's signed reading keeps.
#pragma once

#include <fftw3.h>

#include <vector>

#include "host/common/audio_source.h"
#include "module/module_record.h"

constexpr int kWaveSamples = 512;     // samples per waveform in an AudioFrame
constexpr int kSpectrumValues = 256;  // values per spectrum
constexpr int kAudioFrameBytes = static_cast<int>(sizeof(AudioFrame));
// The rate at which the frames sample the audio, whatever the file's own rate: the waveforms span
// the same 23 ms for every file, and the spectra reach up to 11 kHz in steps of 43 Hz, the range
// where music has its detail.
constexpr int kAnalysisRate = 22050;

// The spectrum scale follows the music: its top is the loudest bin heard lately, which falls back
// slowly when the music gets quieter and jumps up at once when it gets louder.
struct AudioFrameBuilder {
  double* fftInput = nullptr;
  fftw_complex* fftOutput = nullptr;
  fftw_plan plan = nullptr;
  double window[kWaveSamples];
  double referenceDb;   // the level that maps to 127
  double fallPerFrame;  // how fast the reference falls, in dB per frame
  // The low-pass filter that keeps a faster source's content above the analysis band from folding
  // down into it, made for the source rate it was last used with (none for slower sources).
  std::vector<double> lowPass;
  int lowPassRate = 0;
};

// Sets up the FFT and the level tracking for frames that come at the given rate.
void InitAudioFrameBuilder(AudioFrameBuilder* builder, int framesPerSecond);
void FreeAudioFrameBuilder(AudioFrameBuilder* builder);

// Fills *frame from 512 samples of each channel (values -1..1). The four host bytes are zero.
void BuildAudioFrame(AudioFrameBuilder* builder, const float* left, const float* right,
                     AudioFrame* frame);

// Fills *frame from 512 samples at the analysis rate centred on the source's sample position
// centre, resampled from the source's own rate; samples outside the source are silence.
void BuildAudioFrameAt(AudioFrameBuilder* builder, const AudioSource& source, long long centre,
                       AudioFrame* frame);

// How far from its centre, in source samples at the given rate, BuildAudioFrameAt reads to either
// side: a host that keeps only a window of the stream keeps this much around each frame's centre.
long long FrameReachSamples(int sampleRate);

// The source sample at which frame k (counting from 0) of a run at fps frames a second is centred.
long long FrameCentreSample(long long k, int fps, int sampleRate);
