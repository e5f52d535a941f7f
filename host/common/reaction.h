// How much the picture follows the music, measured as a viewer would see it: the audio's onsets
// (peaks of its spectral flux) against the change of the picture from one frame to the next.
#pragma once

#include <cstdint>
#include <vector>

#include "host/common/audio_source.h"

// The figures of one run.
struct ReactionFigures {
  // Mean picture change on onset frames over the mean on all other frames; NaN without onsets.
  double beatRatio = 0;
  // Pearson correlation of onset strength with picture change, at the best lag; NaN when either
  // series is constant.
  double correlation = 0;
  int lag = 0;     // frames by which the picture's answer follows the audio, 0 to kMostReactionLag
  int onsets = 0;  // onset frames found in the measured part of the run
};

// The picture may answer an onset up to this many frames late.
constexpr int kMostReactionLag = 2;
// Frames before this are left out of the figures: the picture starts black, the start-up splash
// gives way to the first move map, and the picture fills up.
constexpr double kReactionSettleSeconds = 2.0;

// The onset strength of each of frames 0..frames-1 of a run at fps: the spectral flux (the summed
// rise of the log-magnitude spectrum) between the window centred on the frame and the window
// centred on the frame before. Frame 0 has strength 0.
std::vector<double> OnsetStrength(const AudioSource& source, int fps, long long frames);

// The onset frames: peaks of the strength that stand out from their neighbourhood.
std::vector<bool> PickOnsets(const std::vector<double>& strength, int fps);

// The mean absolute difference of two frames of width x height pixels 0x00RRGGBB, over all three
// channels, 0..255.
double PictureChange(const uint32_t* previous, const uint32_t* current, int width, int height,
                     int pitch);

// The figures from onset strengths and picture changes of the same frames (change[k] is frame k
// against frame k-1). The first two seconds are left out, while the picture starts up.
ReactionFigures MeasureReaction(const std::vector<double>& strength,
                                const std::vector<double>& change, int fps);
