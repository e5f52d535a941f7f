// The handlers chosen by operand kind that are not made from a value operation: sequences of
// calls, "SET" into a variable, and block bodies.
#include "script/operand_handlers.h"

#include "script/script_state.h"

namespace {

// "SET" into a variable: the value first, then the store.
template <int V>
RAVLO_HANDLER HandlerValue SetVariableTo(Script* script, CallNode* node) {
  const double value = Read<V>(script, PackedOperands(node)[1]);
  *PackedOperands(node)[0].cell = value;
  return value;
}

constexpr Handler kSetVariable[kKindCount] = {SetVariableTo<kNumber>, SetVariableTo<kVariable>,
                                              SetVariableTo<kCall>, SetVariableTo<kAnyOperand>};

// A sequence whose operands are all calls.
RAVLO_HANDLER HandlerValue SequenceOfCalls(Script* script, CallNode* node) {
  double value = 0;
  const Operand* operand = PackedOperands(node);
  const Operand* end = operand + node->operandCount;
  for (; operand != end; ++operand) value = operand->call->handler(script, operand->call);
  return value;
}

bool AllCalls(const CallNode* node) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (node->operands[i].tag != OperandTag::Call) return false;
  }
  return true;
}

// A block body whose every operand is "SET" of a variable to a call: the store is made here,
// without running the "SET" handler. Starts the block's loop-pass count like every block.
RAVLO_HANDLER HandlerValue BlockOfAssignments(Script* script, CallNode* node) {
  scriptState.loopPasses = 0;
  double value = 0;
  const Operand* operand = PackedOperands(node);
  const Operand* end = operand + node->operandCount;
  for (; operand != end; ++operand) {
    const Operand* assignment = PackedOperands(operand->call);
    CallNode* source = assignment[1].call;
    value = source->handler(script, source);
    *assignment[0].cell = value;
  }
  return value;
}

bool IsAssignmentOfCall(const Operand& operand) {
  return operand.tag == OperandTag::Call && operand.call->handler == SetVariableTo<kCall>;
}

}  // namespace

Handler builtin::Sequence::Specialise(const CallNode* node) {
  if (node->operandCount > 0 && AllCalls(node)) return SequenceOfCalls;
  return Evaluate;
}

Handler builtin::Set::Specialise(const CallNode* node) {
  if (node->operands[0].tag != OperandTag::Variable) return Evaluate;
  return kSetVariable[KindOf(node->operands[1])];
}

Handler BlockHandler(const CallNode* body) {
  if (body->operandCount == 0) return EvaluateBlockBody;
  bool assignments = true;
  for (int32_t i = 0; i < body->operandCount; ++i) {
    if (!IsAssignmentOfCall(body->operands[i])) assignments = false;
  }
  if (assignments) return BlockOfAssignments;
  return AllCalls(body) ? EvaluateBlockOfCalls : EvaluateBlockBody;
}
