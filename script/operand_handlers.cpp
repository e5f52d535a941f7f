// The handlers chosen by operand kind that are not made from a value operation: sequences of
// calls, "SET" into a variable, and block bodies; and the value pointers each call keeps.
#include "script/operand_handlers.h"

#include <utility>

#include "script/script_state.h"

namespace {

// "SET" into a variable: the value first, then the store.
template <int V>
RAVLO_HANDLER HandlerValue SetVariableTo(Script* script, CallNode* node) {
  const double value = KeptValue(Read<V>(script, PackedOperands(node)[1]));
  *PackedOperands(node)[0].cell = value;
  return value;
}

template <int... V>
constexpr std::array<Handler, sizeof...(V)> SetVariableTable(std::integer_sequence<int, V...>) {
  return {SetVariableTo<V>...};
}

constexpr std::array<Handler, kKindCount> kSetVariable =
    SetVariableTable(std::make_integer_sequence<int, kKindCount>{});

// Sequences and blocks of up to this many calls run each call from a place of its own in the
// handler, so that the processor foresees every call's handler from where it is called; a loop
// would call them all from one place, where the target changes from one call to the next. Move
// blocks hold two to six calls.
constexpr int kUnrolledCalls = 8;

// Runs a call of a sequence.
inline double RunCall(Script* script, const Operand& operand) {
  return operand.call->handler(script, operand.call);
}

// Runs a "SET" of a variable to a call, without running the "SET" handler.
inline double RunAssignment(Script* script, const Operand& operand) {
  const Operand* assignment = PackedOperands(operand.call);
  CallNode* source = assignment[1].call;
  const double value = KeptValue(source->handler(script, source));
  *assignment[0].cell = value;
  return value;
}

using Step = double (*)(Script* script, const Operand& operand);

// The operands of the node, N of them, each run by Run in order; the last value.
template <Step Run, int... I>
inline double RunUnrolled(Script* script, CallNode* node, std::integer_sequence<int, I...>) {
  const Operand* operand = PackedOperands(node);
  double value = 0;
  ((value = Run(script, operand[I])), ...);
  return value;
}

template <Step Run>
inline double RunLooped(Script* script, CallNode* node) {
  double value = 0;
  const Operand* operand = PackedOperands(node);
  const Operand* end = operand + node->operandCount;
  for (; operand != end; ++operand) value = Run(script, *operand);
  return value;
}

// Every handler below starts a block's loop-pass count when StartsBlock is set.
template <Step Run, bool StartsBlock, int N>
RAVLO_HANDLER HandlerValue Unrolled(Script* script, CallNode* node) {
  if constexpr (StartsBlock) scriptState.loopPasses = 0;
  return RunUnrolled<Run>(script, node, std::make_integer_sequence<int, N>{});
}

template <Step Run, bool StartsBlock>
RAVLO_HANDLER HandlerValue Looped(Script* script, CallNode* node) {
  if constexpr (StartsBlock) scriptState.loopPasses = 0;
  return RunLooped<Run>(script, node);
}

template <Step Run, bool StartsBlock, int... N>
constexpr std::array<Handler, sizeof...(N) + 1> UnrolledTable(std::integer_sequence<int, N...>) {
  return {Looped<Run, StartsBlock>, Unrolled<Run, StartsBlock, N + 1>...};
}

// By the number of calls: index 0 holds the loop for longer ones.
template <Step Run, bool StartsBlock>
constexpr std::array<Handler, kUnrolledCalls + 1> kCallRunners =
    UnrolledTable<Run, StartsBlock>(std::make_integer_sequence<int, kUnrolledCalls>{});

template <Step Run, bool StartsBlock>
Handler CallRunner(const CallNode* node) {
  const int32_t n = node->operandCount;
  return kCallRunners<Run, StartsBlock>[n <= kUnrolledCalls ? n : 0];
}

bool AllCalls(const CallNode* node) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (node->operands[i].tag != OperandTag::Call) return false;
  }
  return true;
}

// A "SET" of a variable to a call, with the handler the compiler chose for it.
bool IsAssignmentOfCall(const Operand& operand) {
  if (operand.tag != OperandTag::Call) return false;
  const CallNode* set = operand.call;
  if (set->builtin == nullptr || set->builtin->handler != builtin::Set::Evaluate) return false;
  if (set->operands[0].tag != OperandTag::Variable || set->operands[1].tag != OperandTag::Call)
    return false;
  return set->handler == builtin::Set::Specialise(set);
}

bool AllAssignmentsOfCalls(const CallNode* node) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (!IsAssignmentOfCall(node->operands[i])) return false;
  }
  return true;
}

// A call whose handler ends by running the next call of its block (RunNext): a "SET" of a
// variable to a value operation's call, with the handler that computes the call itself.
bool RunsNext(const Operand& operand) {
  if (!IsAssignmentOfCall(operand)) return false;
  const CallNode* set = operand.call;
  const Handler assignment = ChooseAssignment(set->operands[1].call);
  return assignment != nullptr && set->handler == assignment;
}

// Up to kUnrolledCalls such calls are chained, so that a chain never nests deeper than that
// where the compiler makes the next call a nested one (a build without optimisation).
bool Chainable(const CallNode* node) {
  if (node->operandCount == 0 || node->operandCount > kUnrolledCalls) return false;
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (!RunsNext(node->operands[i])) return false;
  }
  return true;
}

void Chain(const CallNode* node) {
  for (int32_t i = 0; i + 1 < node->operandCount; ++i)
    node->operands[i].call->next = node->operands[i + 1].call;
}

// A sequence or block of chained calls: the first call runs the rest.
template <bool StartsBlock>
RAVLO_HANDLER HandlerValue RunChain(Script* script, CallNode* node) {
  if constexpr (StartsBlock) scriptState.loopPasses = 0;
  CallNode* first = PackedOperands(node)[0].call;
  return first->handler(script, first);
}

// The handler of a sequence or block of calls: chained, unrolled or looped.
template <bool StartsBlock>
Handler HandlerOfCalls(const CallNode* node) {
  if (Chainable(node)) {
    Chain(node);
    return RunChain<StartsBlock>;
  }
  if (StartsBlock && AllAssignmentsOfCalls(node)) return CallRunner<RunAssignment, true>(node);
  return CallRunner<RunCall, StartsBlock>(node);
}

}  // namespace

// A call's own numbers and variables among its first two operands, and the factors and inner
// calls of those that are scaled calls; a call of one operand that is a leaf takes the leaf's two
// values, and a "SET" of a variable to a call takes that call's values and inner calls, so that
// their handlers reach each value in two loads and each inner call in one.
void NoteReadValues(CallNode* node) {
  for (int32_t i = 0; i < 2; ++i) {
    node->values[i] = nullptr;
    node->inner[i] = nullptr;
    if (i >= node->operandCount) continue;
    const Operand& operand = node->operands[i];
    if (operand.tag == OperandTag::Number) node->values[i] = &operand.number;
    if (operand.tag == OperandTag::Variable) node->values[i] = operand.cell;
    if (FusedKindOf(operand) != kScaledCall) continue;
    node->values[i] = operand.call->values[0];
    node->inner[i] = operand.call->operands[1].call;
  }
  const CallNode* inner = nullptr;
  if (node->operandCount == 1 && node->operands[0].tag == OperandTag::Call) {
    if (IsLeaf(node->operands[0].call)) inner = node->operands[0].call;
  }
  if (node->builtin != nullptr && node->builtin->handler == builtin::Set::Evaluate &&
      node->operands[1].tag == OperandTag::Call)
    inner = node->operands[1].call;
  if (inner == nullptr) return;
  for (int32_t i = 0; i < 2; ++i) {
    node->values[i] = inner->values[i];
    node->inner[i] = inner->inner[i];
  }
}

Handler builtin::Sequence::Specialise(const CallNode* node) {
  if (node->operandCount > 0 && AllCalls(node)) return HandlerOfCalls<false>(node);
  return Evaluate;
}

Handler builtin::Set::Specialise(const CallNode* node) {
  if (node->operands[0].tag != OperandTag::Variable) return Evaluate;
  const Operand& value = node->operands[1];
  if (value.tag == OperandTag::Call) {
    const Handler assignment = ChooseAssignment(value.call);
    if (assignment != nullptr) return assignment;
  }
  return kSetVariable[FusedKindOf(value)];
}

// A block whose every call is "SET" of a variable to a call makes the stores itself, without
// running the "SET" handlers, unless its calls run one into the next.
Handler BlockHandler(const CallNode* body) {
  if (body->operandCount == 0 || !AllCalls(body)) return EvaluateBlockBody;
  return HandlerOfCalls<true>(body);
}
