// Assignment, coordinate conversion and 3D rotation: the built-ins that store into targets.
#include <cmath>

#include "script/builtin_operations.h"
#include "script/convert.h"
#include "script/elementary_functions.h"
#include "script/evaluator.h"
#include "script/kept_value.h"
#include "script/script_state.h"

// The value comes first because evaluating it may grow an array and free its old storage; a cell
// address fetched earlier could then dangle. Without a target the value is still returned.
RAVLO_HANDLER HandlerValue builtin::Set::Evaluate(Script* script, CallNode* node) {
  const double value = KeptValue(Operand1(script, node));
  double* target = Target(script, node, 0);
  if (target != nullptr) *target = value;
  return value;
}

// The right operand is evaluated before the target is read, so a change it makes to the target
// counts: with x at 1, x += (x = 5) computes 5 + 5 and stores 10. Without a target the operand's
// value is the result.
#define RAVLO_COMPOUND(Operation, op)                                                       \
  RAVLO_HANDLER HandlerValue builtin::Operation::Evaluate(Script* script, CallNode* node) { \
    const double value = Operand1(script, node);                                            \
    double* target = Target(script, node, 0);                                               \
    if (target == nullptr) return value;                                                    \
    *target = KeptValue(*target op value);                                                  \
    return *target;                                                                         \
  }
RAVLO_COMPOUND(AddTo, +)
RAVLO_COMPOUND(SubtractFrom, -)
RAVLO_COMPOUND(MultiplyBy, *)
#undef RAVLO_COMPOUND

RAVLO_HANDLER HandlerValue builtin::DivideBy::Evaluate(Script* script, CallNode* node) {
  const double value = Operand1(script, node);
  double* target = Target(script, node, 0);
  if (target == nullptr) return value;
  // Tested only once a target exists, so a call without one returns the operand and reports
  // nothing. On zero the target keeps its old value.
  if (value == 0) {
    ReportRuntimeError(script, "Divide by Zero (/=)");
    return 0;
  }
  *target = KeptValue(*target / value);
  return *target;
}

RAVLO_HANDLER HandlerValue builtin::RemainderInto::Evaluate(Script* script, CallNode* node) {
  // The divisor is tested after conversion to an integer, so 0.5 counts as zero. Unlike in "/=",
  // the test precedes the target, and a zero is reported even when there is none.
  const int32_t divisor = DoubleToInt32(Operand1(script, node));
  if (divisor == 0) {
    ReportRuntimeError(script, "Divide by Zero (%%=)");
    return 0;
  }
  double* target = Target(script, node, 0);
  if (target == nullptr) return 0;
  *target = TruncatedRemainder(DoubleToInt32(*target), divisor);
  return *target;
}

// Both targets are resolved before the coordinates are evaluated; the second is not resolved
// when the first is not assignable.
RAVLO_HANDLER HandlerValue builtin::Polar::Evaluate(Script* script, CallNode* node) {
  HeldTarget radius;
  HeldTarget angle;
  // Held targets stay usable if evaluating the coordinates grows an array and moves its elements;
  // HeldCell finds the cell at each store.
  if (!HoldTarget(script, node, 0, &radius) || !HoldTarget(script, node, 1, &angle)) return 0;
  const double x = Argument(script, node, 2);
  const double y = Argument(script, node, 3);
  const double xx = x * x;
  const double yy = y * y;
  *HeldCell(radius) = KeptValue(std::sqrt(xx + yy));
  *HeldCell(angle) = KeptValue(MathAtan2(y, x));
  // Read back after both stores: if both targets are the same cell, the result is the angle. For x
  // = 3 and y = 4 it is normally 5.
  return *HeldCell(radius);
}

RAVLO_HANDLER HandlerValue builtin::Cartesian::Evaluate(Script* script, CallNode* node) {
  HeldTarget x;
  HeldTarget y;
  if (!HoldTarget(script, node, 0, &x) || !HoldTarget(script, node, 1, &y)) return 0;
  // Both inputs are copied before the first store, so the targets may be the very variables that
  // supply them.
  const double r = Argument(script, node, 2);
  const double theta = Argument(script, node, 3);
  *HeldCell(x) = KeptValue(r * MathCos(theta));
  *HeldCell(y) = KeptValue(r * MathSin(theta));
  return *HeldCell(x);
}

// The matrix Rz(c)·Rx(a)·Ry(b), products formed left to right as written.
RAVLO_HANDLER HandlerValue builtin::Setup3D::Evaluate(Script* script, CallNode* node) {
  const double a = Operand0(script, node);
  const double b = Operand1(script, node);
  const double c = Argument(script, node, 2);
  const double ca = MathCos(a), sa = MathSin(a);
  const double cb = MathCos(b), sb = MathSin(b);
  const double cc = MathCos(c), sc = MathSin(c);
  double(&m)[3][3] = scriptState.rotationMatrix;
  // With a and b at 0 and c a quarter turn, cc is 0 and sc is 1, so Rotate3D takes (1, 0, 0) to
  // (0, 1, 0), up to rounding.
  m[0][0] = cb * cc - sa * sb * sc;
  m[0][1] = -ca * sc;
  m[0][2] = sb * cc + sa * cb * sc;
  m[1][0] = cb * sc + sa * sb * cc;
  m[1][1] = ca * cc;
  m[1][2] = sb * sc - sa * cb * cc;
  m[2][0] = -ca * sb;
  m[2][1] = sa;
  m[2][2] = ca * cb;
  return 0;
}

RAVLO_HANDLER HandlerValue builtin::Rotate3D::Evaluate(Script* script, CallNode* node) {
  HeldTarget t[3];
  for (int i = 0; i < 3; ++i) {
    if (!HoldTarget(script, node, i, &t[i])) return 0;
  }
  // All three coordinates are read before any row is stored, which lets a point be rotated in
  // place.
  const double x = Argument(script, node, 3);
  const double y = Argument(script, node, 4);
  const double z = Argument(script, node, 5);
  const double(&m)[3][3] = scriptState.rotationMatrix;
  for (int row = 0; row < 3; ++row) {
    *HeldCell(t[row]) = KeptValue(m[row][0] * x + m[row][1] * y + m[row][2] * z);
  }
  return 0;
}
