// The power, ranges and random numbers; the other math functions are value operations
// (builtin_operations.h).
#include <cmath>

#include "platform/random.h"
#include "script/builtin_operations.h"
#include "script/elementary_functions.h"
#include "script/evaluator.h"

namespace {

// Passes of "WRAP"'s repeated subtraction or addition before it computes the number of widths
// directly, so that a call costs a few steps whatever its operands. Real scripts wrap values a
// dozen widths outside their range at most (a kaleidoscope folds an angle of 2 pi into wedges of
// a twelfth of it), and get the stepped result exactly; further out, the computed result can
// differ from the stepped one in the last bits, by the rounding that each step of the stepped
// form adds.
constexpr int kWrapSteps = 16;

double FractionalPart(double x) { return builtin::Wrap::FractionalPart(x); }

// Reaches the range in one step when the repeated form would take too long or never end (a
// width that no longer changes x). Like the repeated form, a value coming from above ends in
// (lo, hi], so a whole number of widths above lo gives hi, and one from below ends in [lo, hi).
// Where the repeated form never ends, any value in the range is acceptable.
double WrapDirectly(double x, double lo, double hi, double width) {
  const bool fromAbove = x > hi;
  double wrapped = lo + MathFmod(x - lo, width);
  if (wrapped < lo) wrapped += width;
  if (fromAbove && wrapped == lo) wrapped = hi;
  if (!(wrapped >= lo && wrapped <= hi)) wrapped = lo;
  return wrapped;
}

double WrapInto(double x, double lo, double hi) {
  const double width = hi - lo;
  const double given = x;
  int steps = 0;
  while (x > hi) {
    if (++steps > kWrapSteps) return WrapDirectly(given, lo, hi, width);
    x -= width;
  }
  while (x < lo) {
    if (++steps > kWrapSteps) return WrapDirectly(given, lo, hi, width);
    x += width;
  }
  return x;
}

}  // namespace

// The exponent is evaluated before the base.
RAVLO_HANDLER HandlerValue builtin::Power::Evaluate(Script* script, CallNode* node) {
  const double exponent = Operand1(script, node);
  const double base = Operand0(script, node);
  return MathPow(base, exponent);
}

// The range of "WRAP" and "CLAMP" after x: with two operands 0 to a1, with three a1 to a2,
// evaluated in that order.
namespace {
struct Range {
  double lo;
  double hi;
};
Range ReadRange(Script* script, CallNode* node) {
  if (node->operandCount == 2) return Range{0, Operand1(script, node)};
  const double lo = Operand1(script, node);
  return Range{lo, Argument(script, node, 2)};
}
}  // namespace

RAVLO_HANDLER HandlerValue builtin::Wrap::Evaluate(Script* script, CallNode* node) {
  const double x = Operand0(script, node);
  if (node->operandCount == 1) return FractionalPart(x);
  auto [lo, hi] = ReadRange(script, node);
  if (lo > hi) {
    const double swap = lo;
    lo = hi;
    hi = swap;
  }
  if (lo == hi) {
    if (lo > 0) {
      lo = 0;
    } else if (lo < 0) {
      hi = 0;
    } else {
      hi = 1;
    }
  }
  return WrapInto(x, lo, hi);
}

RAVLO_HANDLER HandlerValue builtin::Clamp::Evaluate(Script* script, CallNode* node) {
  const double x = Operand0(script, node);
  if (node->operandCount == 1) return FractionalPart(x);
  const auto [lo, hi] = ReadRange(script, node);
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// One draw of the module's generator per call.
RAVLO_HANDLER HandlerValue builtin::Random::Evaluate(Script* script, CallNode* node) {
  double lo = Argument(script, node, 0);
  double hi = Argument(script, node, 1);
  if (lo == 0 && hi == 0) hi = 1;
  if (lo > hi) {
    const double swap = lo;
    lo = hi;
    hi = swap;
  }
  const double r = NextRandom();
  return lo + (r / 32768.0) * (hi - lo);
}
