// The built-in demo track: 120 beats per minute in A minor, a four-bar round of Am, F, C and G.
// It is made sample by sample in code, so that it is the same on every machine and needs no file.
// The parts enter one after another so that the picture has something new to react to: kick and
// chords first, then hats and bass, then snare and an arpeggio. The kick is the clearest thing in
// the mix: it starts with a click, and the chords duck under it and swell back between beats, so
// every beat is a sharp rise of the whole spectrum.
#include <cmath>
#include <cstdint>

#include "host/common/audio_source.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kBeatSeconds = 0.5;  // 120 beats per minute
constexpr double kBarSeconds = 4 * kBeatSeconds;
constexpr int kChordVoices = 3;
// Bass root and chord notes (MIDI numbers) of the four bars of the round.
constexpr int kBassRoot[4] = {45, 41, 48, 43};
constexpr int kChordNotes[4][kChordVoices] = {
    {57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};
// Offsets from the root for the eight eighth notes of a bar of bass.
constexpr int kBassPattern[8] = {0, 0, 12, 0, 0, 12, 7, 0};

double NoteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

double Saw(double phase) { return 2.0 * (phase - std::floor(phase)) - 1.0; }

struct DemoSynthState {
  uint32_t noise = 0x2545F491u;
  double previousNoise = 0;
  double bassLow = 0;
  double padLowLeft = 0;
  double padLowRight = 0;
};

// White noise from the synthesiser's own generator, -1..1.
double NextNoise(DemoSynthState* state) {
  state->noise = state->noise * 1664525u + 1013904223u;
  return static_cast<double>(state->noise >> 8) / 8388608.0 - 1.0;
}

// One-pole low-pass step towards the input with the given cut-off.
double LowPass(double* memory, double input, double cutoff, int rate) {
  double a = 1.0 - std::exp(-kTwoPi * cutoff / rate);
  *memory += a * (input - *memory);
  return *memory;
}

double Kick(double t, double noise) {
  double tb = std::fmod(t, kBeatSeconds);
  double phase = 45.0 * tb + 110.0 * (1.0 - std::exp(-25.0 * tb)) / 25.0;
  double click = noise * 0.5 * std::exp(-300.0 * tb);
  return std::sin(kTwoPi * phase) * std::exp(-9.0 * tb) * 0.9 + click;
}

// How far the chords stand back at this moment: almost silent on the beat, whole again by the next.
double Duck(double t) {
  double tb = std::fmod(t, kBeatSeconds);
  return 1.0 - 0.8 * std::exp(-7.0 * tb);
}

// Snare on the second and fourth beat of each bar.
double Snare(double t, double noise) {
  double ts = std::fmod(t + kBeatSeconds, 2 * kBeatSeconds);
  return noise * 0.35 * std::exp(-20.0 * ts) +
         std::sin(kTwoPi * 185.0 * ts) * 0.2 * std::exp(-25.0 * ts);
}

// Open hats between the beats, quiet closed hats on the sixteenths.
double Hats(double t, double brightNoise) {
  double offbeat = std::fmod(t + kBeatSeconds / 2, kBeatSeconds);
  double sixteenth = std::fmod(t, kBeatSeconds / 4);
  return brightNoise * (0.35 * std::exp(-40.0 * offbeat) + 0.1 * std::exp(-120.0 * sixteenth));
}

double Bass(double t, int bar, DemoSynthState* state, int rate) {
  int step = static_cast<int>(std::fmod(t, kBarSeconds) / (kBeatSeconds / 2));
  double te = std::fmod(t, kBeatSeconds / 2);
  double f = NoteFrequency(kBassRoot[bar % 4] - 12 + kBassPattern[step % 8]);
  double cutoff = 250.0 + 1800.0 * std::exp(-12.0 * te);
  double tone = LowPass(&state->bassLow, Saw(f * te), cutoff, rate);
  double envelope = std::fmin(1.0, te * 200.0) * std::exp(-5.0 * te);
  return tone * envelope * 0.45;
}

// The chord pad, two slightly detuned saws per voice, one for each side.
void Pad(double t, int bar, DemoSynthState* state, int rate, double* left, double* right) {
  double tb = std::fmod(t, kBarSeconds);
  double envelope = std::fmin(1.0, tb / 0.3) * (1.0 - 0.4 * tb / kBarSeconds);
  double l = 0, r = 0;
  for (int v = 0; v < kChordVoices; ++v) {
    double f = NoteFrequency(kChordNotes[bar % 4][v]);
    l += Saw(f * 0.9985 * t);
    r += Saw(f * 1.0015 * t);
  }
  double cutoff = 900.0 + 500.0 * std::sin(kTwoPi * t / 8.0);
  double level = envelope * Duck(t) * 0.09;
  *left = LowPass(&state->padLowLeft, l, cutoff, rate) * level;
  *right = LowPass(&state->padLowRight, r, cutoff, rate) * level;
}

// Sixteenth notes running up and down the chord an octave above the pad.
double Arpeggio(double t, int bar) {
  int step = static_cast<int>(t / (kBeatSeconds / 4));
  double te = std::fmod(t, kBeatSeconds / 4);
  static constexpr int kOrder[4] = {0, 1, 2, 1};
  double f = NoteFrequency(kChordNotes[bar % 4][kOrder[step % 4]] + 12);
  double square = Saw(f * te) > 0 ? 1.0 : -1.0;
  return square * std::exp(-14.0 * te) * 0.07;
}

}  // namespace

void SynthesiseDemoTrack(double seconds, int sampleRate, AudioSource* source) {
  *source = AudioSource();
  source->sampleRate = sampleRate;
  source->title = "Demo Track";
  source->artist = "Ravlo";
  long long count = static_cast<long long>(std::fmin(seconds, kDemoLoopSeconds) * sampleRate);
  source->left.resize(static_cast<size_t>(count));
  source->right.resize(static_cast<size_t>(count));
  DemoSynthState state;
  for (long long n = 0; n < count; ++n) {
    double t = static_cast<double>(n) / sampleRate;
    int bar = static_cast<int>(t / kBarSeconds);
    double noise = NextNoise(&state);
    double bright = noise - state.previousNoise;
    state.previousNoise = noise;
    double padLeft, padRight;
    Pad(t, bar, &state, sampleRate, &padLeft, &padRight);
    double centre = Kick(t, noise);
    if (t >= 4.0) centre += Bass(t, bar, &state, sampleRate);
    if (t >= 8.0) centre += Snare(t, noise);
    double hats = t >= 4.0 ? Hats(t, bright) : 0.0;
    double arp = t >= 8.0 ? Arpeggio(t, bar) : 0.0;
    double pan = 0.5 + 0.4 * std::sin(kTwoPi * t / 3.0);
    double l = centre + padLeft + hats * 0.6 + arp * (1.0 - pan);
    double r = centre + padRight + hats * 1.0 + arp * pan;
    source->left[static_cast<size_t>(n)] = static_cast<float>(std::tanh(l * 0.9));
    source->right[static_cast<size_t>(n)] = static_cast<float>(std::tanh(r * 0.9));
  }
}
