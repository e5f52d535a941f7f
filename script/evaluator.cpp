// The evaluator's out-of-line parts: target resolution that survives array growth, the loop-pass
// bound, block bodies, the integer conversion, and the language's module-wide state.
#include "script/evaluator.h"

#include <cinttypes>

#include "script/builtin_operations.h"
#include "script/builtins.h"
#include "script/convert.h"
#include "script/script_state.h"
#include "script/work_budget.h"

ScriptState scriptState{};

const char kInternalScriptName[] = "Internal";

RAVLO_SSE_CALL ReturnedDouble ElementOperandValue(Script* script, const Operand& operand) {
  const double index = EvaluateOperand(script, *operand.element->index);
  return ReadElement(operand.element->array, index);
}

double* InvalidTarget(Script* script) {
  ReportRuntimeError(script, "Invalid LValue");
  return nullptr;
}

// Every field is cleared first, so after a failure HeldCell returns null. A missing operand fails
// without a report, while a number or a call raises the runtime error.
bool HoldTarget(Script* script, CallNode* node, int32_t i, HeldTarget* held) {
  held->cell = nullptr;
  held->array = nullptr;
  held->element = 0;
  if (i >= node->operandCount) return false;
  const Operand& operand = node->operands[i];
  if (operand.tag == OperandTag::Variable) {
    held->cell = operand.cell;
    return true;
  }
  if (operand.tag != OperandTag::ArrayElement) return InvalidTarget(script) != nullptr;
  const double index = EvaluateOperand(script, *operand.element->index);
  NumArray* array = operand.element->array;
  const int32_t n = ElementNumber(index);
  held->cell = ElementCellAt(array, n);
  // For an element in range HeldCell works out the address anew from array and number, so growth
  // in between does no harm. Out of range, array stays null and HeldCell returns the scratch cell,
  // which never moves.
  if (held->cell != &scriptState.scratchCell) {
    held->array = array;
    held->element = n;
  }
  return true;
}

bool CountLoopPass(Script* script, const CallNode* loop) {
  if (!ChargeLoopPass(script, loop)) return false;
  scriptState.loopPasses += 1;
  if (scriptState.loopPasses <= kMaxLoopPasses) return true;
  // Testing for equality gives one report per block evaluation: pass 1000000 is still allowed,
  // pass 1000001 reports and returns false, and later passes, even of another loop in the block,
  // return false without repeating this error.
  if (scriptState.loopPasses == kMaxLoopPasses + 1) {
    ReportRuntimeError(script, "Endless loop (more than %" PRId64 " loop passes in one block)",
                       static_cast<int64_t>(kMaxLoopPasses));
  }
  return false;
}

RAVLO_HANDLER HandlerValue EvaluateBlockBody(Script* script, CallNode* node) {
  scriptState.loopPasses = 0;
  return builtin::Sequence::Evaluate(script, node);
}

void ResetScriptState() { scriptState = ScriptState{}; }
