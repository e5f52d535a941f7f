/*
 * Binding resolves a script's variables to pointers and its blocks to nodes, kept in a record that
 * belongs to the script. A frame then writes the time and particle index through those pointers,
 * evaluates the blocks and reads the results back to draw. A script must therefore be bound before
 * it is run.
 */
#include "layers/particle/particle_script.h"

#include "audio/audio_features.h"
#include "layers/waveform/drawing_variables.h"
#include "layers/waveform/primitives.h"
#include "script/evaluator.h"
#include "script/kind_binding.h"
#include "script/work_budget.h"

namespace {

// Zero and negative counts become 1, and 256 or more becomes 255.
int32_t LimitParticles(int32_t n) {
  return n <= 0 ? 1 : (n >= kMaxParticles + 1 ? kMaxParticles : n);
}

// The particle just evaluated: its intensity, its place in pixels, its size and style, drawn.
void DrawParticle(const ParticleBinding& b, double sx, double sy, int32_t width, int32_t height,
                  double slotFade) {
  const int32_t m = FadeIntensity(*b.fade);
  // A slotFade of 0.25 turns an intensity of 200 into 150.
  const int32_t v = LimitIntensity(ToInt32((1 - slotFade) * m));
  const int32_t x0 = ScriptToPixel(*b.x, sx, width);
  const int32_t y0 = ScriptToPixel(*b.y, sy, height);
  const int32_t x1 = ScriptToPixel(*b.xEnd, sx, width);
  const int32_t y1 = ScriptToPixel(*b.yEnd, sy, height);
  // The horizontal scale sets the vertical extent and the vertical scale the horizontal one.
  const int32_t rowSize = ToInt32(sx * *b.size * 256);
  const int32_t colSize = ToInt32(sy * *b.size * 256);
  const int32_t style = ToInt32(*b.style);
  DrawParticleShape(x0, y0, x1, y1, rowSize, colSize, v, style, b.blend);
}

}  // namespace

ParticleBinding& ScriptParticleBinding(Script* script) {
  return KindBindingBeforeAudio<ParticleBinding>(script);
}

void BindParticleScript(Script* script) {
  if (script == nullptr) return;
  ParticleBinding& b = ScriptParticleBinding(script);
  BeginKindBinding(script);
  // The count is copied here, unlike the pointers below, so a value the script assigns during a
  // frame does not change the loop in RunParticleScript.
  b.numParticles = LimitParticles(ToInt32(GetVariable(script, "numParticles")));
  b.particle = BindModuleValue(script, "Particle");
  b.x = BindScriptValue(script, "X");
  b.y = BindScriptValue(script, "Y");
  b.xEnd = BindScriptValue(script, "Xend");
  b.yEnd = BindScriptValue(script, "Yend");
  b.fade = BindScriptValue(script, "Fade");
  b.size = BindScriptValue(script, "Size");
  b.style = BindScriptValue(script, "Style");
  b.time = BindModuleValue(script, "Time");
  BindAudioVariables(script, ScriptAudioBinding(script));
  b.useAspect = ReadScriptFlag(script, "UseAspect");
  b.relativeTime = ReadScriptFlag(script, "RelativeTime");
  b.timeBaseSet = 0;
  b.blend = BlendTypeFromNumber(GetVariable(script, "UseBlendType"));
  b.newFrameBlock = FindBlock(script, "newFrame");
  b.particleBlock = FindBlock(script, "particle");
}

void RunParticleScript(Script* script, int32_t width, int32_t height, double slotFade) {
  if (script == nullptr) return;
  ParticleBinding& b = ScriptParticleBinding(script);
  // Leaves before BeginFrameWork, so there is no EndFrameWork to pair.
  if (b.particleBlock == nullptr || ScriptRetired(script)) return;
  RefreshAudioVariables(ScriptAudioBinding(script));
  *b.time = ScriptSeconds(b.timeBase, b.timeBaseSet, b.relativeTime);
  // One frame's work of the script: the particles it did not come to are not drawn.
  BeginFrameWork(script, width, height);
  // This block draws on the same work allowance as the particles; if it uses it up, the loop below
  // draws nothing.
  if (b.newFrameBlock != nullptr) EvaluateWithinWork(script, b.newFrameBlock);
  // The halves are integer divisions, as every size and position is, then taken as doubles.
  double sx = static_cast<double>(width / 2);
  double sy = static_cast<double>(height / 2);
  // Both axes take the larger half, so one script unit spans equal pixels: 640 x 480 gives 320 for
  // both.
  if (b.useAspect) sx = sy = sx > sy ? sx : sy;
  const int32_t count = LimitParticles(b.numParticles);
  for (int32_t i = 0; i < count && !OutOfWork(script); ++i) {
    *b.particle = i;
    EvaluateWithinWork(script, b.particleBlock);
    // An evaluation cut short may leave some variables at the previous particle's values, so this
    // particle is not drawn.
    if (OutOfWork(script)) break;
    DrawParticle(b, sx, sy, width, height, slotFade);
  }
  EndFrameWork(script);
}
