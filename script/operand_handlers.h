// The handlers made from an operation's record (builtin_operations.h). A value operation gets a
// general handler, which reads any operand through EvaluateOperand, and a set of handlers chosen
// at compile time by the kinds of a call's operands, which read each operand the one way its kind
// needs, without the general operand switch. Each chosen handler behaves exactly like the general
// one: the same operands, evaluated once each, in the same order, combined by the same Apply.
// Chosen handlers read the operands from right behind the node, where the compiler moves them
// when the call is complete, and the numbers and variables through the pointers the node keeps
// to their values (CallNode::values). A "SET" of a variable to a call of a value operation gets a
// handler of its own that computes the call too, and in a block of such assignments each one
// runs the next.
#pragma once

#include <array>
#include <tuple>
#include <utility>

#include "script/builtin_operations.h"
#include "script/builtins.h"
#include "script/evaluator.h"
#include "script/kept_value.h"

// The handler of a block's body: like "DECLARE", and it starts the block's loop-pass count.
Handler BlockHandler(const CallNode* body);

// Operand kinds a chosen handler reads directly; kAnyOperand is read through EvaluateOperand
// (an array element, say). The arithmetic operations and the one-operand ones also read a few
// kinds of call without running the call's handler: a "leaf", a call of "+", "-" or "*" whose
// two operands are numbers or variables, is computed in place (kSum, kDifference, kProduct), and
// a product of a number or variable and a call (kScaledCall) runs only the inner call. A value
// operation has one handler for every kind it reads; each reads the call's operands in its order
// and combines them with the same Apply as the call's own handler would.
enum OperandKind {
  kNumber = 0,
  kVariable = 1,
  kCall = 2,
  kAnyOperand = 3,
  kSum = 4,
  kDifference = 5,
  kProduct = 6,
  kScaledCall = 7,
  kKindCount = 8
};
// The kinds every operation's chosen handlers read; the comparisons read only these.
constexpr int kPlainKindCount = 4;
using LeafOperations = std::tuple<builtin::Add, builtin::Subtract, builtin::Multiply>;
constexpr int kLeafOperationCount = std::tuple_size_v<LeafOperations>;

// The index of an operation in LeafOperations, or -1.
template <class Operation, int I = 0>
constexpr int LeafIndex() {
  if constexpr (I == kLeafOperationCount) {
    return -1;
  } else if constexpr (std::is_same_v<Operation, std::tuple_element_t<I, LeafOperations>>) {
    return I;
  } else {
    return LeafIndex<Operation, I + 1>();
  }
}

constexpr int kProductOperation = LeafIndex<builtin::Multiply>();

// The index in LeafOperations of entry's operation, or -1 (builtins_table.cpp).
int LeafOperationOf(const Builtin* entry);

template <class Operation>
concept UnaryValue = requires(double x) {
  Operation::Apply(x);
};
template <class Operation>
concept BinaryValue = requires(double a, double b) {
  Operation::Apply(a, b);
};
template <class Operation>
concept Specialising = requires(const CallNode* node) {
  Operation::Specialise(node);
};

// The compiler keeps every call's operands right behind its node.
inline const Operand* PackedOperands(const CallNode* node) {
  return reinterpret_cast<const Operand*>(node + 1);
}

constexpr bool IsValueKind(int kind) { return kind == kNumber || kind == kVariable; }
constexpr bool IsLeafKind(int kind) { return kind >= kSum && kind <= kProduct; }

// A leaf's value from the pointers to its two operands' values.
template <int Kind>
inline double LeafValue(const double* const* values) {
  using Operation = std::tuple_element_t<Kind - kSum, LeafOperations>;
  const double a = *values[0];
  const double b = *values[1];
  return Operation::Apply(a, b);
}

template <int Kind>
inline double Read(Script* script, const Operand& operand) {
  if constexpr (Kind == kNumber) {
    return operand.number;
  } else if constexpr (Kind == kVariable) {
    return *operand.cell;
  } else if constexpr (Kind == kCall) {
    return operand.call->handler(script, operand.call);
  } else if constexpr (Kind == kAnyOperand) {
    return EvaluateOperand(script, operand);
  } else if constexpr (Kind == kScaledCall) {
    const CallNode* product = operand.call;
    const double a = *product->values[0];
    CallNode* inner = PackedOperands(product)[1].call;
    const double b = inner->handler(script, inner);
    return builtin::Multiply::Apply(a, b);
  } else {
    return LeafValue<Kind>(operand.call->values);
  }
}

inline int KindOf(const Operand& operand) {
  switch (operand.tag) {
    case OperandTag::Number:
      return kNumber;
    case OperandTag::Variable:
      return kVariable;
    case OperandTag::Call:
      return kCall;
    default:
      return kAnyOperand;
  }
}

// A call of "+", "-" or "*" of two operands whose first one is a number or a variable; the leaf
// operation's index, or -1.
inline int SmallArithmetic(const CallNode* call) {
  const int operation = LeafOperationOf(call->builtin);
  if (call->operandCount != 2 || operation < 0) return -1;
  const Operand& first = call->operands[0];
  return first.tag == OperandTag::Number || first.tag == OperandTag::Variable ? operation : -1;
}

inline bool IsLeaf(const CallNode* call) {
  if (SmallArithmetic(call) < 0) return false;
  const OperandTag second = call->operands[1].tag;
  return second == OperandTag::Number || second == OperandTag::Variable;
}

// The kind of an operand among all kinds: a leaf or a scaled call, or its plain kind.
inline int FusedKindOf(const Operand& operand) {
  const int kind = KindOf(operand);
  if (kind != kCall) return kind;
  const CallNode* call = operand.call;
  const int operation = SmallArithmetic(call);
  if (operation < 0) return kind;
  if (IsLeaf(call)) return kSum + operation;
  if (operation == kProductOperation && call->operands[1].tag == OperandTag::Call)
    return kScaledCall;
  return kind;
}

// Points the call's values and inner calls where its handler reads them (CallNode), once the call
// and its operands are packed.
void NoteReadValues(CallNode* node);

// The general handlers of value operations.
template <UnaryValue Operation>
RAVLO_HANDLER HandlerValue EvaluateUnary(Script* script, CallNode* node) {
  return Operation::Apply(EvaluateOperand(script, node->operands[0]));
}

// Operands from the left: a0 combined with a1, that with a2, and so on.
template <BinaryValue Operation>
RAVLO_HANDLER HandlerValue EvaluateFold(Script* script, CallNode* node) {
  double value = EvaluateOperand(script, node->operands[0]);
  for (int32_t i = 1; i < node->operandCount; ++i) {
    value = Operation::Apply(value, EvaluateOperand(script, node->operands[i]));
  }
  return value;
}

// An operand of a call of a value operation read as its kind: numbers and variables through the
// reading call's values, a scaled call through its values (the factor) and inner (the call).
template <int Kind>
inline double ReadOperand(Script* script, const Operand& operand, const double* value,
                          CallNode* inner) {
  if constexpr (IsValueKind(Kind)) {
    return *value;
  } else if constexpr (Kind == kScaledCall) {
    const double a = *value;
    const double b = inner->handler(script, inner);
    return builtin::Multiply::Apply(a, b);
  } else {
    return Read<Kind>(script, operand);
  }
}

// The value of a call of a value operation, its operands read as kinds A and B, a0 evaluated
// before a1. The reader is the call whose values and inner calls serve: the call itself, or the
// "SET" that assigns it.
template <UnaryValue Operation, int A>
inline double UnaryValueOf(Script* script, const CallNode* call, const CallNode* reader) {
  if constexpr (IsLeafKind(A)) {
    return Operation::Apply(LeafValue<A>(reader->values));
  } else {
    const Operand& operand = PackedOperands(call)[0];
    return Operation::Apply(ReadOperand<A>(script, operand, reader->values[0], reader->inner[0]));
  }
}

template <BinaryValue Operation, int A, int B>
inline double BinaryValueOf(Script* script, const CallNode* call, const CallNode* reader) {
  const Operand* operands = PackedOperands(call);
  const double a = ReadOperand<A>(script, operands[0], reader->values[0], reader->inner[0]);
  const double b = ReadOperand<B>(script, operands[1], reader->values[1], reader->inner[1]);
  return Operation::Apply(a, b);
}

// Ends a call that may run the call after it in its block (CallNode::next): with the value, or
// with the next call, which the compiler makes a jump rather than a nested call.
inline HandlerValue RunNext(Script* script, const CallNode* node, double value) {
  CallNode* next = node->next;
  if (next == nullptr) return value;
  return next->handler(script, next);
}

// The chosen handlers of value operations.
template <UnaryValue Operation, int A>
RAVLO_HANDLER HandlerValue Unary(Script* script, CallNode* node) {
  return UnaryValueOf<Operation, A>(script, node, node);
}

template <BinaryValue Operation, int A, int B>
RAVLO_HANDLER HandlerValue Binary(Script* script, CallNode* node) {
  return BinaryValueOf<Operation, A, B>(script, node, node);
}

// The handlers of "SET" of a variable to a call of a value operation: the call's value computed
// here, as the call's own handler would, then the store, then the next call of the block.
template <UnaryValue Operation, int A>
RAVLO_HANDLER HandlerValue AssignUnary(Script* script, CallNode* node) {
  const Operand* set = PackedOperands(node);
  const double value = KeptValue(UnaryValueOf<Operation, A>(script, set[1].call, node));
  *set[0].cell = value;
  return RunNext(script, node, value);
}

template <BinaryValue Operation, int A, int B>
RAVLO_HANDLER HandlerValue AssignBinary(Script* script, CallNode* node) {
  const Operand* set = PackedOperands(node);
  const double value = KeptValue(BinaryValueOf<Operation, A, B>(script, set[1].call, node));
  *set[0].cell = value;
  return RunNext(script, node, value);
}

template <class Operation, bool Assigns, int... K>
constexpr std::array<Handler, sizeof...(K)> UnaryTable(std::integer_sequence<int, K...>) {
  return {(Assigns ? AssignUnary<Operation, K> : Unary<Operation, K>)...};
}

template <class Operation, bool Assigns, int A, int... B>
constexpr std::array<Handler, sizeof...(B)> BinaryRow(std::integer_sequence<int, B...>) {
  return {(Assigns ? AssignBinary<Operation, A, B> : Binary<Operation, A, B>)...};
}

// The arithmetic operations read every kind; the others only the plain ones.
template <class Operation>
constexpr int kReadKinds = LeafIndex<Operation>() >= 0 ? kKindCount : kPlainKindCount;

template <class Operation, bool Assigns, int... A>
constexpr std::array<std::array<Handler, kReadKinds<Operation>>, sizeof...(A)> BinaryTable(
    std::integer_sequence<int, A...>) {
  return {BinaryRow<Operation, Assigns, A>(
      std::make_integer_sequence<int, kReadKinds<Operation>>{})...};
}

// By operand kind: the handlers of a call of the operation, or of an assignment of one.
template <class Operation, bool Assigns>
constexpr std::array<Handler, kKindCount> kUnaryHandlers =
    UnaryTable<Operation, Assigns>(std::make_integer_sequence<int, kKindCount>{});

template <class Operation, bool Assigns>
constexpr std::array<std::array<Handler, kReadKinds<Operation>>, kReadKinds<Operation>>
    kBinaryHandlers =
        BinaryTable<Operation, Assigns>(std::make_integer_sequence<int, kReadKinds<Operation>>{});

// The kind a handler of the operation reads an operand as.
template <class Operation>
int ReadKindOf(const Operand& operand) {
  return kReadKinds<Operation> == kKindCount ? FusedKindOf(operand) : KindOf(operand);
}

// The general handler of an operation.
template <class Operation>
constexpr Handler GeneralHandler() {
  if constexpr (UnaryValue<Operation>) {
    return EvaluateUnary<Operation>;
  } else if constexpr (BinaryValue<Operation>) {
    return EvaluateFold<Operation>;
  } else {
    return Operation::Evaluate;
  }
}

// The handler of one compiled call of an operation, by the kinds of its operands. A fold of more
// than two operands keeps the general handler.
template <class Operation>
Handler ChooseHandlerFor(const CallNode* node) {
  if constexpr (UnaryValue<Operation>) {
    return kUnaryHandlers<Operation, false>[FusedKindOf(node->operands[0])];
  } else if constexpr (BinaryValue<Operation>) {
    if (node->operandCount != 2) return EvaluateFold<Operation>;
    return kBinaryHandlers<Operation, false>[ReadKindOf<Operation>(node->operands[0])]
                                            [ReadKindOf<Operation>(node->operands[1])];
  } else if constexpr (Specialising<Operation>) {
    return Operation::Specialise(node);
  } else {
    return Operation::Evaluate;
  }
}

// The handler of "SET" of a variable to source, a call of the operation, that computes the call
// itself; null when the operation is not a value operation or source a fold of more than two.
template <class Operation>
Handler ChooseAssignmentFor(const CallNode* source) {
  if constexpr (UnaryValue<Operation>) {
    return kUnaryHandlers<Operation, true>[FusedKindOf(source->operands[0])];
  } else if constexpr (BinaryValue<Operation>) {
    if (source->operandCount != 2) return nullptr;
    return kBinaryHandlers<Operation, true>[ReadKindOf<Operation>(source->operands[0])]
                                           [ReadKindOf<Operation>(source->operands[1])];
  } else {
    return nullptr;
  }
}
