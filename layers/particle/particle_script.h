// Particle scripts: binding a script to its variables and running it for one frame, drawing its
// particles dimmed by the slot's fade.
#pragma once

#include <cstdint>

#include "script/script.h"

// Particles per frame, after the limits: at least one, at most this many.
constexpr int kMaxParticles = 255;

// A particle script's binding record, laid over the start of its kindBinding area; the last nine
// slots of the area hold its AudioBinding.
struct ParticleBinding {
  double* x;
  double* y;
  double* xEnd;
  double* yEnd;
  double* fade;
  double* size;
  double* style;
  double* time;
  double* particle;
  int32_t useAspect;
  int32_t relativeTime;
  int32_t numParticles;  // 1..255
  int32_t blend;
  uint32_t timeBase;
  int32_t timeBaseSet;
  CallNode* newFrameBlock;  // null when the script declares none
  CallNode* particleBlock;  // null when the script declares none
};
ParticleBinding& ScriptParticleBinding(Script* script);

// Runs init and fills the script's ParticleBinding; called each time a slot starts the script.
void BindParticleScript(Script* script);
// One frame of the script into a width x height picture. slotFade runs from 0 (full intensity)
// to 1 (intensity 0) and dims every particle. A script without a "particle" block does nothing.
void RunParticleScript(Script* script, int32_t width, int32_t height, double slotFade);
