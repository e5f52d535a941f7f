// The work a script may do in one frame, so that no script can hold up the host however it loops.
//
// Work is counted in built-in steps: every evaluation of a block costs the calls its body holds,
// and every pass of "WHILE" or "LOOP" the calls of the loop (its test and body). Each evaluation
// (one pixel of a move map, one point of a waveform, one particle, one palette entry) has an
// allowance of its own, which the shipped scripts stay far inside; what an evaluation spends
// beyond it comes out of the script's pool for the frame. When the pool is spent the script is out
// of work: the loop under way ends, the evaluation ends with the values it has, and the layer
// evaluates the script no more in that frame. A script out of work on several frames in a row is
// taken out of the rotation for the rest of the run.
//
// One script's frame is counted at a time (the layers run one after the other); loops of any
// other evaluation meanwhile are bounded only per block (kMaxLoopPasses).
#pragma once

#include <cstdint>

#include "script/evaluator.h"
#include "script/script.h"
#include "script/script_state.h"

// Moves what the evaluation spent beyond its allowance to the pool; false when the pool is spent.
bool ChargeBeyondAllowance(Script* script);

// Starts a frame's work of the script, with a pool that fits a picture of the given size.
void BeginFrameWork(Script* script, int32_t width, int32_t height);
// Runs the script's "init" block, if it has one, with a pool of its own; the frame's work under
// way (of whatever script) goes on afterwards as it was.
void RunInitWithinWork(Script* script);
// One evaluation of a block within the frame's work: a fresh allowance, the block's own steps.
// Outside a frame of the script's own (a tool, a test) the evaluation is counted by nobody.
// BeginEvaluationWithinWork makes the allowance ready and says whether the block may run; false
// when the script is out of work, and the evaluation then yields 0.
inline bool BeginEvaluationWithinWork(Script* script, const CallNode* block) {
  WorkAccount& w = scriptState.work;
  if (w.script != script) return true;
  if (w.outOfWork) return false;
  w.allowance = kEvaluationSteps - block->steps;
  return w.allowance >= 0 || ChargeBeyondAllowance(script);
}
// The part of BeginEvaluationWithinWork that needs no call: true when the block may run within
// its allowance, which is then ready; false when the pool must be charged first or the script is
// out of work, and BeginEvaluationWithinWork decides (setting the same allowance again).
inline bool FitsAllowance(Script* script, const CallNode* block) {
  WorkAccount& w = scriptState.work;
  if (w.script != script) return true;
  if (w.outOfWork) return false;
  w.allowance = kEvaluationSteps - block->steps;
  return w.allowance >= 0;
}
inline double EvaluateWithinWork(Script* script, CallNode* block) {
  return BeginEvaluationWithinWork(script, block) ? EvaluateCall(script, block) : 0;
}
// Whether the script ran out of work in the frame under way.
inline bool OutOfWork(const Script* script) {
  const WorkAccount& w = scriptState.work;
  return w.script == script && w.outOfWork != 0;
}
// Ends the frame's work: a script out of work on kOutOfWorkFrames frames in a row is retired.
void EndFrameWork(Script* script);

// The reasons of the two runtime errors, after "Sciprt: NAME\n\n": a host that hears errors
// through a hook (errors.h), whatever the debugging setting, learns from the second which script
// left the rotation.
extern const char kOutOfWorkReason[];  // "Out of work (its loops took too many steps in one frame)"
extern const char kRetiredReasonStart[];  // "Taken out of the rotation"

// Whether the script has been taken out of the rotation; the layers no longer run it and the
// library no longer picks it.
inline bool ScriptRetired(const Script* script) { return script->work.retired != 0; }

// Charges one pass of a loop; false when the script is out of work (the loop must end).
bool ChargeLoopPass(Script* script, const CallNode* loop);
