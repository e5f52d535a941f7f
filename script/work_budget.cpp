// Frames of work: the allowance of each evaluation, the pool of the frame, and the retirement of a
// script that keeps running out.
#include "script/work_budget.h"

#include "script/evaluator.h"
#include "script/script_state.h"

const char kOutOfWorkReason[] = "Out of work (its loops took too many steps in one frame)";
const char kRetiredReasonStart[] = "Taken out of the rotation";

namespace {

void StartAccount(Script* script, int64_t pool) {
  scriptState.work = WorkAccount{script, pool, kEvaluationSteps, 0};
}

// The pool is spent: the error once per script, and every loop of the script ends from now on.
void RunOutOfWork(Script* script) {
  WorkAccount& w = scriptState.work;
  w.outOfWork = 1;
  if (script->work.reported) return;
  script->work.reported = 1;
  ReportRuntimeError(script, "%s", kOutOfWorkReason);
}

}  // namespace

bool ChargeBeyondAllowance(Script* script) {
  WorkAccount& w = scriptState.work;
  w.pool += w.allowance;
  w.allowance = 0;
  if (w.pool >= 0) return true;
  RunOutOfWork(script);
  return false;
}

namespace {

// Takes steps from the evaluation's allowance and, past it, from the pool; false when the pool
// is spent.
bool Charge(Script* script, int64_t steps) {
  WorkAccount& w = scriptState.work;
  w.allowance -= steps;
  return w.allowance >= 0 || ChargeBeyondAllowance(script);
}

}  // namespace

void BeginFrameWork(Script* script, int32_t width, int32_t height) {
  const int64_t pixels = static_cast<int64_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
  const int64_t pool = pixels * kFrameStepsPerPixel;
  StartAccount(script, pool > kFewestFrameSteps ? pool : kFewestFrameSteps);
}

void RunInitWithinWork(Script* script) {
  const WorkAccount saved = scriptState.work;
  StartAccount(script, kBindingSteps);
  RunBlock(script, "init");
  scriptState.work = saved;
}

void EndFrameWork(Script* script) {
  WorkAccount& w = scriptState.work;
  if (w.script != script) return;
  ScriptWork& record = script->work;
  record.framesOutOfWork = w.outOfWork ? record.framesOutOfWork + 1 : 0;
  if (record.framesOutOfWork >= kOutOfWorkFrames && !record.retired) {
    record.retired = 1;
    ReportRuntimeError(script, "%s: out of work on %d frames in a row", kRetiredReasonStart,
                       static_cast<int>(kOutOfWorkFrames));
  }
  w = WorkAccount{};
}

bool ChargeLoopPass(Script* script, const CallNode* loop) {
  WorkAccount& w = scriptState.work;
  if (w.script != script) return true;
  if (w.outOfWork) return false;
  return Charge(script, loop->steps);
}
