// Logic that stops early, and control. A value is true when it is not equal to 0; NaN is not
// equal to 0, so it counts as true in "IF", "WHILE", "!", "&&" and "||".
#include "script/builtin_operations.h"
#include "script/evaluator.h"

RAVLO_HANDLER HandlerValue builtin::And::Evaluate(Script* script, CallNode* node) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (EvaluateOperand(script, node->operands[i]) == 0) return 0;
  }
  return 1;
}

RAVLO_HANDLER HandlerValue builtin::Or::Evaluate(Script* script, CallNode* node) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (EvaluateOperand(script, node->operands[i]) != 0) return 1;
  }
  return 0;
}

RAVLO_HANDLER HandlerValue builtin::If::Evaluate(Script* script, CallNode* node) {
  if (Operand0(script, node) != 0) return Operand1(script, node);
  return Argument(script, node, 2);
}

// Keys at odd positions are tried in order; a last operand without a result is the default.
RAVLO_HANDLER HandlerValue builtin::Case::Evaluate(Script* script, CallNode* node) {
  const double value = Operand0(script, node);
  const int32_t last = node->operandCount - 1;
  for (int32_t i = 1; i <= last; i += 2) {
    if (i == last) return EvaluateOperand(script, node->operands[i]);
    if (EvaluateOperand(script, node->operands[i]) == value) {
      return EvaluateOperand(script, node->operands[i + 1]);
    }
  }
  return 0;
}

RAVLO_HANDLER HandlerValue builtin::While::Evaluate(Script* script, CallNode* node) {
  double last = 0;
  while (Operand0(script, node) != 0) {
    if (!CountLoopPass(script, node)) break;
    last = Operand1(script, node);
  }
  return last;
}

// The loop keeps its own counter; the target is resolved once and held as array and element, so
// stores follow the array when the body makes it grow.
RAVLO_HANDLER HandlerValue builtin::Loop::Evaluate(Script* script, CallNode* node) {
  HeldTarget target;
  if (!HoldTarget(script, node, 0, &target)) return 0;
  const double start = Argument(script, node, 1);
  const double end = Argument(script, node, 2);
  double last = 0;
  for (double counter = start; counter <= end; counter += 1) {
    if (!CountLoopPass(script, node)) break;
    *HeldCell(target) = counter;
    last = Argument(script, node, 3);
  }
  return last;
}
