// Sequencing, arithmetic and the integer built-ins. Every operand is evaluated in its own
// statement, so the order of evaluation is the one written here.
#include "script/builtins.h"
#include "script/convert.h"
#include "script/evaluator.h"

namespace {

// The remainder of truncating division; -2147483648 by -1 is 0 rather than an overflow.
int32_t Remainder(int32_t dividend, int32_t divisor) {
  if (divisor == -1) return 0;
  return dividend % divisor;
}

}  // namespace

double BuiltinSequence(Script* script, CallNode* node) {
  double value = 0;
  for (int32_t i = 0; i < node->operandCount; ++i) value = EvaluateOperand(script, node->operands[i]);
  return value;
}

double BuiltinAdd(Script* script, CallNode* node) {
  double sum = Operand0(script, node);
  for (int32_t i = 1; i < node->operandCount; ++i) sum += EvaluateOperand(script, node->operands[i]);
  return sum;
}

double BuiltinAddTwo(Script* script, CallNode* node) {
  const double a = Operand0(script, node);
  const double b = Operand1(script, node);
  return a + b;
}

double BuiltinSubtract(Script* script, CallNode* node) {
  const double a = Operand0(script, node);
  const double b = Operand1(script, node);
  return a - b;
}

double BuiltinMultiply(Script* script, CallNode* node) {
  double product = Operand0(script, node);
  for (int32_t i = 1; i < node->operandCount; ++i) {
    product *= EvaluateOperand(script, node->operands[i]);
  }
  return product;
}

double BuiltinMultiplyTwo(Script* script, CallNode* node) {
  const double a = Operand0(script, node);
  const double b = Operand1(script, node);
  return a * b;
}

// The divisor is evaluated twice: once for the zero test, once more for the division.
double BuiltinDivide(Script* script, CallNode* node) {
  if (Operand1(script, node) == 0) {
    ReportRuntimeError("Sciprt: %s\n\nDivide by Zero (/)", ScriptName(script));
    return 0;
  }
  const double dividend = Operand0(script, node);
  const double divisor = Operand1(script, node);
  return dividend / divisor;
}

double BuiltinRemainder(Script* script, CallNode* node) {
  const int32_t divisor = DoubleToInt32(Operand1(script, node));
  if (divisor == 0) {
    ReportRuntimeError("Sciprt: %s\n\nDivide by Zero (Mod)", ScriptName(script));
    return 0;
  }
  return Remainder(DoubleToInt32(Operand0(script, node)), divisor);
}

double BuiltinNegate(Script* script, CallNode* node) { return -Operand0(script, node); }

double BuiltinBitAnd(Script* script, CallNode* node) {
  int32_t bits = DoubleToInt32(Operand0(script, node));
  for (int32_t i = 1; i < node->operandCount; ++i) {
    bits &= DoubleToInt32(EvaluateOperand(script, node->operands[i]));
  }
  return bits;
}

double BuiltinBitOr(Script* script, CallNode* node) {
  int32_t bits = DoubleToInt32(Operand0(script, node));
  for (int32_t i = 1; i < node->operandCount; ++i) {
    bits |= DoubleToInt32(EvaluateOperand(script, node->operands[i]));
  }
  return bits;
}

// Shifted as an unsigned pattern, so that bits leaving the top are simply lost.
double BuiltinShiftLeft(Script* script, CallNode* node) {
  const int32_t value = DoubleToInt32(Operand0(script, node));
  const int32_t count = DoubleToInt32(Operand1(script, node)) & 31;
  return static_cast<int32_t>(static_cast<uint32_t>(value) << count);
}

// Copies the sign bit (an arithmetic shift of a signed value).
double BuiltinShiftRight(Script* script, CallNode* node) {
  const int32_t value = DoubleToInt32(Operand0(script, node));
  const int32_t count = DoubleToInt32(Operand1(script, node)) & 31;
  return value >> count;
}
