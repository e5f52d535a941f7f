// The move layer's module-wide state: the two move maps with their fill, and the move schedule.
#pragma once

#include <cstdint>

#include "layers/move/move_map.h"

// Map-fill budgets per frame (ms): generous while the splash hides the picture, small afterwards.
constexpr int32_t kSplashBudget = 25;
constexpr int32_t kHoldBudget = 5;

// When the next map is started, filled, faded in and taken into use. Ticks are 32-bit
// milliseconds compared as signed differences.
struct MoveSchedule {
  int32_t ready;                   // 0 while the splash is shown
  int32_t fading;                  // 1 while front and back maps are crossfaded
  uint32_t holdEnd;                // earliest tick at which a complete back map may start its fade
  uint32_t fadeEnd;                // tick at which the current fade ends
  int32_t fadeLength;              // ms, of the next or current fade
  int32_t weight;                  // share of the outgoing front map during a fade, out of 256
  int32_t budget = kSplashBudget;  // ms per frame for filling the back map
};

struct MoveState {
  MoveMaps maps;
  MoveSchedule schedule;
  int32_t decayTableBuilt;  // the decay table is drawn once per load
};
extern MoveState moveState;

void AdvanceMoveSchedule();
