// Move maps: the displacement field of a move script, one 16.16 source position per pixel,
// filled a slice at a time within a per-frame time budget.
#pragma once

#include <cstdint>

#include "script/native_blocks.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/work_budget.h"

// One map entry: the source position of a pixel in 16.16 fixed point, in pixels of the picture.
struct MoveMapEntry {
  int32_t x;
  int32_t y;
};

// A move script's use of its kindBinding area, filled by BindMoveScript.
struct MoveBinding {
  double* x;
  double* y;
  double* radius;
  double* theta;
  double* srcX;
  double* srcY;
  double* srcRadius;
  double* srcTheta;
  int32_t requireRadius;
  int32_t requireTheta;
  int32_t usePolar;
  int32_t useAspect;
  CallNode* moveBlock;  // null: the script gives the identity map
  // Which of Radius (1) and Theta (2) the native entry was compiled to store.
  int32_t entryInputs;
};
MoveBinding& ScriptMoveBinding(Script* script);

// Progress of filling the back map with the current move script.
struct MapBuildState {
  Script* currentScript;  // null: no move script available
  int32_t rowsDone;
  int32_t resumeColumn;    // first pixel of the interrupted row still to compute
  int32_t lastWidth = -1;  // width, height and row of the last ComputeMapRow call
  int32_t lastHeight = -1;
  int32_t lastRow = -1;
};

// Called before the time check of every pixel while a map is filled. Tests install one to move
// the virtual clock in the middle of a frame; the module itself never does.
using MapPixelHook = void (*)(int32_t row, int32_t column, void* context);

// The two maps and their fill. Both maps have mapWidth x mapHeight entries.
struct MoveMaps {
  MoveMapEntry* front;    // in use by the per-frame move
  MoveMapEntry* back;     // being filled
  int32_t mapWidth = -1;  // until the first allocation
  int32_t mapHeight = -1;
  MapBuildState build;
  MapPixelHook pixelHook;
  void* pixelHookContext;
};

void BindMoveScript(Script* script);
void PickMoveScript();
// Puts the next script in place of a current one that was taken out of the rotation.
void ReplaceRetiredMoveScript();
// 1 when it has just (re)allocated both maps for the current picture size, 0 otherwise.
int EnsureMoveMaps();
// The fill reads the clock once this many steps of work (work_budget.h) have been done since the
// last read, rather than before every pixel (a read costs about as much as twenty steps of
// arithmetic). The slowest steps (POW, an elementary function of a huge argument) take some 50 ns,
// so 1024 steps stay near 50 µs and the fill still stops within 0.1 ms of its budget on the real
// clock; on the virtual clock, which nothing but a pixel hook moves during a fill, the reads give
// what reads before every pixel gave.
constexpr int64_t kStepsBetweenClockReads = 1024;
// What a pixel counts for besides its block's steps: its coordinates and its entry.
constexpr int64_t kFillStepsPerPixel = 4;

// -1 without a move script, 1 when the back map is complete, 0 when the budget ran out first.
int ComputeMapRows(int32_t budget);
// 0 when the row is complete, -1 when the budget ran out; budget is reduced by the time measured.
int ComputeMapRow(Script* script, MoveMapEntry* map, int32_t width, int32_t height, int32_t row,
                  int32_t& budget);
void MovePixel(Script* script, double& x, double& y);

// What a pixel gives the move block's variables: X and SrcX get x, Y and SrcY get y, Radius and
// SrcRadius, Theta and SrcTheta their values when the script requires them. The native entry
// stores the same ones (it is compiled for the script's flags) and ignores the other values.
struct MovePixelValues {
  double x, y, radius, srcRadius, theta, srcTheta;
};

inline void StoreMovePixelValues(const MoveBinding& b, const MovePixelValues& v) {
  *b.x = v.x;
  *b.srcX = v.x;
  *b.y = v.y;
  *b.srcY = v.y;
  if (b.requireRadius) {
    *b.radius = v.radius;
    *b.srcRadius = v.srcRadius;
  }
  if (b.requireTheta) {
    *b.theta = v.theta;
    *b.srcTheta = v.srcTheta;
  }
}

// Whether the pixel's evaluation can go straight to the script's native entry (native_blocks.h):
// it has one, and the evaluation fits its allowance without charging the frame's pool.
inline bool NativeMoveBlockReady(Script* script, const MoveBinding& b) {
  if (script->native.entry == nullptr || scriptState.interpretOnly) return false;
  return FitsAllowance(script, b.moveBlock);
}

// Stores the values and evaluates the move block within the frame's work, by whatever way is
// left when the native entry is not ready: the entry after charging the pool, the tree walk, or
// only the stores when the script is out of work. The values come one by one, so that the caller
// need not lay them out in memory.
void RunMoveBlockOtherwise(Script* script, const MoveBinding& b, double x, double y, double radius,
                           double srcRadius, double theta, double srcTheta);

// Stores the values and evaluates the move block within the frame's work. Inline, so that the
// values reach the native entry, which stores them itself, in registers.
inline void RunMoveBlock(Script* script, const MoveBinding& b, const MovePixelValues& v) {
  if constexpr (!kNativeBlocks) {
    StoreMovePixelValues(b, v);
    EvaluateWithinWork(script, b.moveBlock);
  } else if (NativeMoveBlockReady(script, b)) [[likely]] {
    script->native.entry(script, v.x, v.y, v.radius, v.srcRadius, v.theta, v.srcTheta);
  } else {
    RunMoveBlockOtherwise(script, b, v.x, v.y, v.radius, v.srcRadius, v.theta, v.srcTheta);
  }
}

void SwapMoveMaps();

// Installs (or, with null, removes) the per-pixel hook of the map fill.
void SetMapPixelHook(MapPixelHook hook, void* context);
