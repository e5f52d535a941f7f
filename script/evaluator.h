// The evaluator: a tree walk in which each call's handler pulls the values of its operands
// through Argument and its assignable operands through Target. The common paths are inline so
// that an operand costs one switch and a call one indirect jump.
#pragma once

#include <cstdint>

#include "script/arrays.h"
#include "script/script.h"

inline double EvaluateCall(Script* script, CallNode* node) { return node->handler(script, node); }

// The value of an array element operand. Out of line, so that the recursion through its index
// stays out of every handler; declared so that its value comes back in an SSE register on 32-bit
// x86 too (the compiler's own out-of-line part returned it on the x87 stack there).
RAVLO_SSE_CALL ReturnedDouble ElementOperandValue(Script* script, const Operand& operand);

inline double EvaluateOperand(Script* script, const Operand& operand) {
  switch (operand.tag) {
    case OperandTag::Number:
      return operand.number;
    case OperandTag::Variable:
      return *operand.cell;
    case OperandTag::Call:
      return operand.call->handler(script, operand.call);
    case OperandTag::ArrayElement:
      return ElementOperandValue(script, operand);
  }
  return 0;
}

// Operand i, evaluated again at each use; 0 when the call has fewer operands.
inline double Argument(Script* script, CallNode* node, int32_t i) {
  return i < node->operandCount ? EvaluateOperand(script, node->operands[i]) : 0;
}

// Operand i of a call that the compiler guarantees to have it (i below the entry's minimum).
inline double Operand0(Script* script, CallNode* node) {
  return EvaluateOperand(script, node->operands[0]);
}
inline double Operand1(Script* script, CallNode* node) {
  return EvaluateOperand(script, node->operands[1]);
}

// Reports "Invalid LValue" for operand i and returns null.
double* InvalidTarget(Script* script);

// The assignable cell of operand i: a variable's cell, an array element's cell (the scratch cell
// out of range), or null (after the "Invalid LValue" error for a number or a call operand).
inline double* Target(Script* script, CallNode* node, int32_t i) {
  if (i >= node->operandCount) return nullptr;
  const Operand& operand = node->operands[i];
  if (operand.tag == OperandTag::Variable) return operand.cell;
  if (operand.tag == OperandTag::ArrayElement) {
    const double index = EvaluateOperand(script, *operand.element->index);
    return ElementCell(operand.element->array, index);
  }
  return InvalidTarget(script);
}

// A resolved target that stays valid while other operands are evaluated: an array element is
// kept as array and element number, because evaluating them may make the array's storage grow
// and move.
struct HeldTarget {
  double* cell;     // a variable's cell or the scratch cell; unused for an element
  NumArray* array;  // the array of an element in range, else null
  int32_t element;
};

// Resolves operand i like Target; false when it is not assignable.
bool HoldTarget(Script* script, CallNode* node, int32_t i, HeldTarget* held);

inline double* HeldCell(const HeldTarget& held) {
  return held.array != nullptr ? held.array->elements + held.element : held.cell;
}

// The script's display name for runtime messages.
inline const char* ScriptName(const Script* script) {
  return script->name != nullptr ? script->name : kInternalScriptName;
}

// Counts one pass of a loop ("WHILE" or "LOOP") of the block under evaluation, and charges its
// steps to the script's frame of work (work_budget.h); false once the block's bound is passed (the
// runtime error is reported at the first pass beyond it) or the script is out of work.
bool CountLoopPass(Script* script, const CallNode* loop);
