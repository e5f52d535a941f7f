// What each built-in does: one record per operation named in builtin_list.h, in namespace builtin.
//
// A value operation only combines the values of its operands, each evaluated once, left to
// right: its record has Apply, of one operand value or of two. Both kinds of handler are made
// from Apply (operand_handlers.h): the general one, which reads any operand, and the ones chosen
// at compile time for operands that are numbers, variables or calls. "+" and "*" take more than
// two operands and fold them from the left with the same Apply.
//
// Every other operation decides itself which operands it evaluates, in what order and how often,
// or stores into a target: its record has Evaluate, the handler itself, defined in the
// builtins_*.cpp file of its group. Sequence and Set also have Specialise, the handler chosen
// for calls whose operands allow a faster one (operand_handlers.cpp).
#pragma once

#include <cmath>

#include "script/elementary_functions.h"
#include "script/script.h"

namespace builtin {

// Value operations. A comparison or "!" yields exactly 1 or 0; comparisons with NaN follow IEEE
// arithmetic, so only "!=" holds.
struct Add {
  static double Apply(double a, double b) { return a + b; }
};
struct Subtract {
  static double Apply(double a, double b) { return a - b; }
};
struct Multiply {
  static double Apply(double a, double b) { return a * b; }
};
struct Equal {
  static double Apply(double a, double b) { return a == b ? 1 : 0; }
};
struct NotEqual {
  static double Apply(double a, double b) { return a != b ? 1 : 0; }
};
struct Less {
  static double Apply(double a, double b) { return a < b ? 1 : 0; }
};
struct LessEqual {
  static double Apply(double a, double b) { return a <= b ? 1 : 0; }
};
struct Greater {
  static double Apply(double a, double b) { return a > b ? 1 : 0; }
};
struct GreaterEqual {
  static double Apply(double a, double b) { return a >= b ? 1 : 0; }
};
struct Not {
  static double Apply(double x) { return x == 0 ? 1 : 0; }
};
struct Negate {
  static double Apply(double x) { return -x; }
};
struct Sine {
  static double Apply(double x) { return MathSin(x); }
};
struct Cosine {
  static double Apply(double x) { return MathCos(x); }
};
struct Tangent {
  static double Apply(double x) { return MathTan(x); }
};
struct ArcTangent {
  static double Apply(double x) { return MathAtan(x); }
};
struct SquareRoot {
  static double Apply(double x) { return std::sqrt(x); }
};
struct Logarithm {
  static double Apply(double x) { return MathLog(x); }
};
struct Exponential {
  static double Apply(double x) { return MathExp(x); }
};
struct Absolute {
  static double Apply(double x) { return MathAbs(x); }
};
// "TRUNC" rounds down: -1.5 gives -2.
struct Floor {
  static double Apply(double x) { return std::floor(x); }
};
struct Sign {
  static double Apply(double x) { return x < 0 ? -1 : 1; }
};
struct Positive {
  static double Apply(double x) { return x >= 0 ? x : 0; }
};

// builtins_arithmetic.cpp: sequencing, division and the integer built-ins.
struct Sequence {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
  static Handler Specialise(const CallNode* node);
};
struct Divide {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Remainder {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct BitAnd {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct BitOr {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct ShiftLeft {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct ShiftRight {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};

// builtins_logic.cpp: logic that stops early, and control.
struct And {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Or {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct If {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Case {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct While {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Loop {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};

// builtins_math.cpp: the power, ranges and random numbers.
struct Power {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Wrap {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
  // "WRAP" of one operand.
  static double FractionalPart(double x) { return x - std::floor(x); }
};
struct Clamp {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Random {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};

// builtins_assign.cpp: assignment, coordinate conversion and 3D rotation.
struct Set {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
  static Handler Specialise(const CallNode* node);
};
struct AddTo {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct SubtractFrom {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct MultiplyBy {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct DivideBy {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct RemainderInto {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Polar {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Cartesian {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Setup3D {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct Rotate3D {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};

// builtins_audio.cpp: this frame's raw audio arrays.
struct LeftSpectrum {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct RightSpectrum {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct LeftWave {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};
struct RightWave {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};

// builtins_echo.cpp.
struct Echo {
  static RAVLO_HANDLER HandlerValue Evaluate(Script* script, CallNode* node);
};

}  // namespace builtin
