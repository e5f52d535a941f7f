// Waveform scripts: binding a script to its variables, running it for one frame (drawing its
// paths, or storing them for a morph), and the point store the morph reads.
#pragma once

#include <cstdint>

#include "script/script.h"

// A script draws at most this many paths; the tables have one entry more.
constexpr int kMaxWavePaths = 15;
constexpr int kWavePathTables = 16;
// Steps per frame: 0 stands for the default, the others are limited to the range.
constexpr int kDefaultWaveSteps = 256;
constexpr int kMinWaveSteps = 2;
constexpr int kMaxWaveSteps = 512;
// Points per stored path: one per sample of the host's 512-sample waveforms.
constexpr int kPathPointCount = 512;

// The run modes: draw at once, or store into point store 1 (outgoing) or 2 (incoming).
constexpr int kWaveDraw = 0;
constexpr int kWaveStoreOutgoing = 1;
constexpr int kWaveStoreIncoming = 2;

// A waveform script's binding record, laid over the start of its kindBinding area; the last nine
// slots of the area hold its AudioBinding.
struct WaveformBinding {
  double* x[kWavePathTables];
  double* y[kWavePathTables];
  double* fade[kWavePathTables];
  double* step;
  double* time;
  double* left;
  double* right;
  double* mid;
  int32_t loop[kWavePathTables];     // 0 or 1
  int32_t noLines[kWavePathTables];  // 0 or 1
  int32_t useAspect;
  int32_t relativeTime;
  int32_t blend;
  int32_t paths;  // 1..15
  int32_t steps;  // 2..512
  int32_t previousX[kWavePathTables];
  int32_t previousY[kWavePathTables];
  int32_t firstX[kWavePathTables];
  int32_t firstY[kWavePathTables];
  uint32_t timeBase;
  int32_t timeBaseSet;
  CallNode* newlineBlock;   // null when the script declares none
  CallNode* waveformBlock;  // null when the script declares none
};
WaveformBinding& ScriptWaveformBinding(Script* script);

// One stored path: pixel positions and intensities, each kept in its low 16 bits.
struct PathPoints {
  int16_t x[kPathPointCount];
  int16_t y[kPathPointCount];
  int16_t v[kPathPointCount];
  int16_t last;  // the highest index written in this frame
};
// Store 1 (index 0 here) is filled by the outgoing script of a morph, store 2 by the incoming.
struct PointStore {
  PathPoints stores[2][kWavePathTables];
};
extern PointStore pointStore;

// Runs init and fills the script's WaveformBinding; called each time the script is chosen.
void BindWaveformScript(Script* script);
// One frame of the script into a width x height picture, in mode kWaveDraw, kWaveStoreOutgoing
// or kWaveStoreIncoming. A script without a "waveform" block does nothing.
void RunWaveformScript(Script* script, int32_t width, int32_t height, int32_t mode);
// Writes one point and fills the indices since the path's last point by straight interpolation.
// Points for another store, path or index are ignored.
void StorePoint(int32_t x, int32_t y, int32_t v, int32_t store, int32_t path, int32_t index);
void ClearPointStore();
