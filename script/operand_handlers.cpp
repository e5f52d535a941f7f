// Handlers chosen by operand kind: templates over the operation and the kinds of the
// operands, chosen once per call by the compiler.
#include "script/operand_handlers.h"

#include <array>
#include <cmath>
#include <utility>

#include "script/builtins.h"
#include "script/evaluator.h"
#include "script/script_state.h"

namespace {

// Operand kinds such a handler reads directly. Besides numbers, variables and calls, the
// operand of a one-operand built-in may be a "leaf": a call of "+", "-" or "*" with two operands
// that are numbers or variables, which that handler computes in place of the call.
enum Kind { kNumber = 0, kVariable = 1, kCall = 2, kKindCount = 3 };
enum LeafOperation { kLeafAdd = 0, kLeafSubtract = 1, kLeafMultiply = 2, kLeafOperations = 3 };
constexpr int kFirstLeafKind = kKindCount;
constexpr int kUnaryKindCount = kKindCount + kLeafOperations * 4;

// The compiler keeps every call's operands right behind its node.
inline const Operand* Operands(const CallNode* node) {
  return reinterpret_cast<const Operand*>(node + 1);
}

constexpr int LeafKind(int operation, int a, int b) { return kFirstLeafKind + operation * 4 + a * 2 + b; }

template <int K>
inline double Read(Script* script, const Operand& operand) {
  if constexpr (K == kNumber) {
    return operand.number;
  } else if constexpr (K == kVariable) {
    return *operand.cell;
  } else if constexpr (K == kCall) {
    return operand.call->handler(script, operand.call);
  } else {
    constexpr int operation = (K - kFirstLeafKind) / 4;
    const Operand* inner = Operands(operand.call);
    const double a = Read<((K - kFirstLeafKind) / 2) % 2>(script, inner[0]);
    const double b = Read<(K - kFirstLeafKind) % 2>(script, inner[1]);
    if constexpr (operation == kLeafAdd) return a + b;
    if constexpr (operation == kLeafSubtract) return a - b;
    if constexpr (operation == kLeafMultiply) return a * b;
  }
}

int KindOf(const Operand& operand) {
  switch (operand.tag) {
    case OperandTag::Number:
      return kNumber;
    case OperandTag::Variable:
      return kVariable;
    case OperandTag::Call:
      return kCall;
    default:
      return -1;
  }
}

// The leaf kind of a call operand, or its plain kind.
int UnaryKindOf(const Operand& operand) {
  const int kind = KindOf(operand);
  if (kind != kCall || operand.call->operandCount != 2) return kind;
  const Handler general = operand.call->builtin != nullptr ? operand.call->builtin->handler : nullptr;
  int operation = -1;
  if (general == BuiltinAdd) operation = kLeafAdd;
  if (general == BuiltinSubtract) operation = kLeafSubtract;
  if (general == BuiltinMultiply) operation = kLeafMultiply;
  const int a = KindOf(operand.call->operands[0]);
  const int b = KindOf(operand.call->operands[1]);
  if (operation < 0 || a < 0 || a == kCall || b < 0 || b == kCall) return kind;
  return LeafKind(operation, a, b);
}

// Two operands, a0 evaluated before a1.
template <class Op, int A, int B>
double Binary(Script* script, CallNode* node) {
  const double a = Read<A>(script, Operands(node)[0]);
  const double b = Read<B>(script, Operands(node)[1]);
  return Op::Apply(a, b);
}

template <class Op, int A>
double Unary(Script* script, CallNode* node) {
  return Op::Apply(Read<A>(script, Operands(node)[0]));
}

// "SET" into a variable: the value first, then the store.
template <int V>
double SetVariableTo(Script* script, CallNode* node) {
  const double value = Read<V>(script, Operands(node)[1]);
  *Operands(node)[0].cell = value;
  return value;
}

// A sequence whose operands are all calls.
double SequenceOfCalls(Script* script, CallNode* node) {
  double value = 0;
  const Operand* operand = Operands(node);
  const Operand* end = operand + node->operandCount;
  for (; operand != end; ++operand) value = operand->call->handler(script, operand->call);
  return value;
}

struct Add { static double Apply(double a, double b) { return a + b; } };
struct Subtract { static double Apply(double a, double b) { return a - b; } };
struct Multiply { static double Apply(double a, double b) { return a * b; } };
struct Equal { static double Apply(double a, double b) { return a == b ? 1 : 0; } };
struct NotEqual { static double Apply(double a, double b) { return a != b ? 1 : 0; } };
struct Less { static double Apply(double a, double b) { return a < b ? 1 : 0; } };
struct LessEqual { static double Apply(double a, double b) { return a <= b ? 1 : 0; } };
struct Greater { static double Apply(double a, double b) { return a > b ? 1 : 0; } };
struct GreaterEqual { static double Apply(double a, double b) { return a >= b ? 1 : 0; } };

struct Sine { static double Apply(double x) { return std::sin(x); } };
struct Cosine { static double Apply(double x) { return std::cos(x); } };
struct Tangent { static double Apply(double x) { return std::tan(x); } };
struct ArcTangent { static double Apply(double x) { return std::atan(x); } };
struct SquareRoot { static double Apply(double x) { return std::sqrt(x); } };
struct Logarithm { static double Apply(double x) { return std::log(x); } };
struct Exponential { static double Apply(double x) { return std::exp(x); } };
struct Absolute { static double Apply(double x) { return std::fabs(x); } };
struct Floor { static double Apply(double x) { return std::floor(x); } };
struct Sign { static double Apply(double x) { return x < 0 ? -1 : 1; } };
struct Positive { static double Apply(double x) { return x >= 0 ? x : 0; } };
struct Negate { static double Apply(double x) { return -x; } };
struct Not { static double Apply(double x) { return x == 0 ? 1 : 0; } };

template <class Op>
constexpr Handler kBinary[kKindCount][kKindCount] = {
    {Binary<Op, 0, 0>, Binary<Op, 0, 1>, Binary<Op, 0, 2>},
    {Binary<Op, 1, 0>, Binary<Op, 1, 1>, Binary<Op, 1, 2>},
    {Binary<Op, 2, 0>, Binary<Op, 2, 1>, Binary<Op, 2, 2>},
};

template <class Op, int... K>
constexpr std::array<Handler, sizeof...(K)> UnaryTable(std::integer_sequence<int, K...>) {
  return {Unary<Op, K>...};
}

template <class Op>
constexpr std::array<Handler, kUnaryKindCount> kUnary =
    UnaryTable<Op>(std::make_integer_sequence<int, kUnaryKindCount>{});

constexpr Handler kSetVariable[kKindCount] = {SetVariableTo<0>, SetVariableTo<1>, SetVariableTo<2>};

struct BinaryChoice {
  Handler general;
  const Handler (*table)[kKindCount];
};
struct UnaryChoice {
  Handler general;
  const std::array<Handler, kUnaryKindCount>& table;
};

// Built-ins whose two-operand calls evaluate a0, then a1, then combine them.
const BinaryChoice kBinaryChoices[] = {
    {BuiltinAdd, kBinary<Add>},
    {BuiltinAddTwo, kBinary<Add>},
    {BuiltinSubtract, kBinary<Subtract>},
    {BuiltinMultiply, kBinary<Multiply>},
    {BuiltinMultiplyTwo, kBinary<Multiply>},
    {BuiltinEqual, kBinary<Equal>},
    {BuiltinNotEqual, kBinary<NotEqual>},
    {BuiltinLess, kBinary<Less>},
    {BuiltinLessEqual, kBinary<LessEqual>},
    {BuiltinGreater, kBinary<Greater>},
    {BuiltinGreaterEqual, kBinary<GreaterEqual>},
};

const UnaryChoice kUnaryChoices[] = {
    {BuiltinSine, kUnary<Sine>},
    {BuiltinCosine, kUnary<Cosine>},
    {BuiltinTangent, kUnary<Tangent>},
    {BuiltinArcTangent, kUnary<ArcTangent>},
    {BuiltinSquareRoot, kUnary<SquareRoot>},
    {BuiltinLogarithm, kUnary<Logarithm>},
    {BuiltinExponential, kUnary<Exponential>},
    {BuiltinAbsolute, kUnary<Absolute>},
    {BuiltinFloor, kUnary<Floor>},
    {BuiltinSign, kUnary<Sign>},
    {BuiltinPositive, kUnary<Positive>},
    {BuiltinNegate, kUnary<Negate>},
    {BuiltinNot, kUnary<Not>},
};

bool AllCalls(const CallNode* node) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (node->operands[i].tag != OperandTag::Call) return false;
  }
  return true;
}

// A block body whose every operand is "SET" of a variable to a call: the store is made here,
// without running the "SET" handler. Starts the block's loop-pass count like every block.
double BlockOfAssignments(Script* script, CallNode* node) {
  scriptState.loopPasses = 0;
  double value = 0;
  const Operand* operand = Operands(node);
  const Operand* end = operand + node->operandCount;
  for (; operand != end; ++operand) {
    const Operand* assignment = Operands(operand->call);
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

Handler BlockHandler(const CallNode* body) {
  if (body->operandCount == 0) return EvaluateBlockBody;
  bool assignments = true;
  for (int32_t i = 0; i < body->operandCount; ++i) {
    if (!IsAssignmentOfCall(body->operands[i])) assignments = false;
  }
  if (assignments) return BlockOfAssignments;
  return AllCalls(body) ? EvaluateBlockOfCalls : EvaluateBlockBody;
}

Handler OperandKindHandler(const CallNode* node) {
  const Handler general = node->builtin != nullptr ? node->builtin->handler : nullptr;
  if (general == nullptr) return nullptr;
  if (general == BuiltinSequence && node->operandCount > 0 && AllCalls(node)) return SequenceOfCalls;
  if (node->operandCount == 1) {
    const int a = UnaryKindOf(node->operands[0]);
    if (a < 0) return nullptr;
    for (const UnaryChoice& choice : kUnaryChoices) {
      if (choice.general == general) return choice.table[a];
    }
    return nullptr;
  }
  if (node->operandCount != 2) return nullptr;
  const int a = KindOf(node->operands[0]);
  const int b = KindOf(node->operands[1]);
  if (general == BuiltinSet && node->operands[0].tag == OperandTag::Variable && b >= 0) {
    return kSetVariable[b];
  }
  if (a < 0 || b < 0) return nullptr;
  for (const BinaryChoice& choice : kBinaryChoices) {
    if (choice.general == general) return choice.table[a][b];
  }
  return nullptr;
}
