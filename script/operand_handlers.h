// The handlers made from an operation's record (builtin_operations.h). A value operation gets a
// general handler, which reads any operand through EvaluateOperand, and a set of handlers chosen
// at compile time by the kinds of a call's operands, which read each operand the one way its kind
// needs, without the general operand switch. Each chosen handler behaves exactly like the general
// one: the same operands, evaluated once each, in the same order, combined by the same Apply.
// Chosen handlers read the operands from right behind the node, where the compiler moves them
// when the call is complete.
#pragma once

#include <array>
#include <tuple>
#include <utility>

#include "script/builtin_operations.h"
#include "script/builtins.h"
#include "script/evaluator.h"

// The handler of a block's body: like "DECLARE", and it starts the block's loop-pass count.
Handler BlockHandler(const CallNode* body);

// Operand kinds a chosen handler reads directly; kAnyOperand is read through EvaluateOperand
// (an array element, say). Besides these, the operand of a one-operand built-in may be a "leaf":
// a call of one of LeafOperations with two operands that are numbers or variables, which that
// handler computes in place of the call.
enum OperandKind { kNumber = 0, kVariable = 1, kCall = 2, kAnyOperand = 3, kKindCount = 4 };
using LeafOperations = std::tuple<builtin::Add, builtin::Subtract, builtin::Multiply>;
constexpr int kLeafOperationCount = std::tuple_size_v<LeafOperations>;
constexpr int kFirstLeafKind = kKindCount;
constexpr int kUnaryKindCount = kFirstLeafKind + kLeafOperationCount * 4;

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

constexpr int LeafKind(int operation, int a, int b) {
  return kFirstLeafKind + operation * 4 + a * 2 + b;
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
  } else {
    constexpr int leaf = Kind - kFirstLeafKind;
    using Operation = std::tuple_element_t<leaf / 4, LeafOperations>;
    const Operand* inner = PackedOperands(operand.call);
    const double a = Read<(leaf / 2) % 2>(script, inner[0]);
    const double b = Read<leaf % 2>(script, inner[1]);
    return Operation::Apply(a, b);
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

// The leaf kind of a call operand, or its plain kind.
inline int UnaryKindOf(const Operand& operand) {
  const int kind = KindOf(operand);
  if (kind != kCall || operand.call->operandCount != 2) return kind;
  const int operation = LeafOperationOf(operand.call->builtin);
  const int a = KindOf(operand.call->operands[0]);
  const int b = KindOf(operand.call->operands[1]);
  if (operation < 0 || a > kVariable || b > kVariable) return kind;
  return LeafKind(operation, a, b);
}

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

// The chosen handlers of value operations.
template <UnaryValue Operation, int A>
RAVLO_HANDLER HandlerValue Unary(Script* script, CallNode* node) {
  return Operation::Apply(Read<A>(script, PackedOperands(node)[0]));
}

// Two operands, a0 evaluated before a1.
template <BinaryValue Operation, int A, int B>
RAVLO_HANDLER HandlerValue Binary(Script* script, CallNode* node) {
  const double a = Read<A>(script, PackedOperands(node)[0]);
  const double b = Read<B>(script, PackedOperands(node)[1]);
  return Operation::Apply(a, b);
}

template <class Operation, int... K>
constexpr std::array<Handler, sizeof...(K)> UnaryTable(std::integer_sequence<int, K...>) {
  return {Unary<Operation, K>...};
}

template <class Operation, int A, int... B>
constexpr std::array<Handler, sizeof...(B)> BinaryRow(std::integer_sequence<int, B...>) {
  return {Binary<Operation, A, B>...};
}

template <class Operation, int... A>
constexpr std::array<std::array<Handler, kKindCount>, sizeof...(A)> BinaryTable(
    std::integer_sequence<int, A...>) {
  return {BinaryRow<Operation, A>(std::make_integer_sequence<int, kKindCount>{})...};
}

template <class Operation>
constexpr std::array<Handler, kUnaryKindCount> kUnaryHandlers =
    UnaryTable<Operation>(std::make_integer_sequence<int, kUnaryKindCount>{});

template <class Operation>
constexpr std::array<std::array<Handler, kKindCount>, kKindCount> kBinaryHandlers =
    BinaryTable<Operation>(std::make_integer_sequence<int, kKindCount>{});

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
    return kUnaryHandlers<Operation>[UnaryKindOf(node->operands[0])];
  } else if constexpr (BinaryValue<Operation>) {
    if (node->operandCount != 2) return EvaluateFold<Operation>;
    return kBinaryHandlers<Operation>[KindOf(node->operands[0])][KindOf(node->operands[1])];
  } else if constexpr (Specialising<Operation>) {
    return Operation::Specialise(node);
  } else {
    return Operation::Evaluate;
  }
}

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
