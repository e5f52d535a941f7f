// Sequencing, division and the integer built-ins. Every operand is evaluated in its own statement,
// so the order of evaluation is the one written here.
#include "script/builtin_operations.h"
#include "script/convert.h"
#include "script/evaluator.h"

RAVLO_HANDLER HandlerValue builtin::Sequence::Evaluate(Script* script, CallNode* node) {
  double value = 0;
  for (int32_t i = 0; i < node->operandCount; ++i)
    value = EvaluateOperand(script, node->operands[i]);
  return value;
}

// The divisor is evaluated twice: once for the zero test, once more for the division.
RAVLO_HANDLER HandlerValue builtin::Divide::Evaluate(Script* script, CallNode* node) {
  if (Operand1(script, node) == 0) {
    ReportRuntimeError(script, "Divide by Zero (/)");
    return 0;
  }
  const double dividend = Operand0(script, node);
  const double divisor = Operand1(script, node);
  return dividend / divisor;
}

RAVLO_HANDLER HandlerValue builtin::Remainder::Evaluate(Script* script, CallNode* node) {
  const int32_t divisor = DoubleToInt32(Operand1(script, node));
  if (divisor == 0) {
    ReportRuntimeError(script, "Divide by Zero (Mod)");
    return 0;
  }
  return TruncatedRemainder(DoubleToInt32(Operand0(script, node)), divisor);
}

RAVLO_HANDLER HandlerValue builtin::BitAnd::Evaluate(Script* script, CallNode* node) {
  int32_t bits = DoubleToInt32(Operand0(script, node));
  for (int32_t i = 1; i < node->operandCount; ++i) {
    bits &= DoubleToInt32(EvaluateOperand(script, node->operands[i]));
  }
  return bits;
}

RAVLO_HANDLER HandlerValue builtin::BitOr::Evaluate(Script* script, CallNode* node) {
  int32_t bits = DoubleToInt32(Operand0(script, node));
  for (int32_t i = 1; i < node->operandCount; ++i) {
    bits |= DoubleToInt32(EvaluateOperand(script, node->operands[i]));
  }
  return bits;
}

// Shifted as an unsigned pattern, so that bits leaving the top are simply lost.
RAVLO_HANDLER HandlerValue builtin::ShiftLeft::Evaluate(Script* script, CallNode* node) {
  const int32_t value = DoubleToInt32(Operand0(script, node));
  const int32_t count = DoubleToInt32(Operand1(script, node)) & 31;
  return static_cast<int32_t>(static_cast<uint32_t>(value) << count);
}

// Copies the sign bit (an arithmetic shift of a signed value).
RAVLO_HANDLER HandlerValue builtin::ShiftRight::Evaluate(Script* script, CallNode* node) {
  const int32_t value = DoubleToInt32(Operand0(script, node));
  const int32_t count = DoubleToInt32(Operand1(script, node)) & 31;
  return value >> count;
}
