// The built-in function table and the handlers of the built-in functions.
#pragma once

#include <cstdint>

#include "script/script.h"

// One entry of the table. A maximum of kNoOperandLimit stands for no practical limit.
struct Builtin {
  int32_t id;
  const char* name;
  int32_t minOperands;
  int32_t maxOperands;
  Handler handler;
};
constexpr int32_t kNoOperandLimit = 9999;
constexpr int32_t kBuiltinCount = 57;
constexpr int32_t kDeclareId = 1;

// The table in its order, ended by an entry whose id is 0.
extern const Builtin builtinTable[kBuiltinCount + 1];

// The id of the first entry whose name equals word without regard to case, or -1.
int32_t FindBuiltinByName(const char* word);
// The first entry with that id, or null.
const Builtin* FindBuiltinById(int32_t id);
// The handler a compiled call runs: the entry's own, or a faster one with the same behaviour for
// the call's operands; a handler that yields 0 when the entry has none.
Handler ChooseHandler(const CallNode* node);

// Evaluates a block body: the operands in order, the last value; starts the block's loop-pass
// count afresh. The compiler gives it to every block's top call.
double EvaluateBlockBody(Script* script, CallNode* node);
// The same for a body whose operands are all calls.
double EvaluateBlockOfCalls(Script* script, CallNode* node);

// Handlers, grouped as the files that define them.
// builtins_arithmetic.cpp
double BuiltinSequence(Script* script, CallNode* node);
double BuiltinAdd(Script* script, CallNode* node);
double BuiltinAddTwo(Script* script, CallNode* node);
double BuiltinSubtract(Script* script, CallNode* node);
double BuiltinMultiply(Script* script, CallNode* node);
double BuiltinMultiplyTwo(Script* script, CallNode* node);
double BuiltinDivide(Script* script, CallNode* node);
double BuiltinRemainder(Script* script, CallNode* node);
double BuiltinNegate(Script* script, CallNode* node);
double BuiltinBitAnd(Script* script, CallNode* node);
double BuiltinBitOr(Script* script, CallNode* node);
double BuiltinShiftLeft(Script* script, CallNode* node);
double BuiltinShiftRight(Script* script, CallNode* node);
// builtins_logic.cpp
double BuiltinAnd(Script* script, CallNode* node);
double BuiltinOr(Script* script, CallNode* node);
double BuiltinNot(Script* script, CallNode* node);
double BuiltinEqual(Script* script, CallNode* node);
double BuiltinNotEqual(Script* script, CallNode* node);
double BuiltinLess(Script* script, CallNode* node);
double BuiltinLessEqual(Script* script, CallNode* node);
double BuiltinGreater(Script* script, CallNode* node);
double BuiltinGreaterEqual(Script* script, CallNode* node);
double BuiltinIf(Script* script, CallNode* node);
double BuiltinCase(Script* script, CallNode* node);
double BuiltinWhile(Script* script, CallNode* node);
double BuiltinLoop(Script* script, CallNode* node);
// builtins_math.cpp
double BuiltinSine(Script* script, CallNode* node);
double BuiltinCosine(Script* script, CallNode* node);
double BuiltinTangent(Script* script, CallNode* node);
double BuiltinArcTangent(Script* script, CallNode* node);
double BuiltinSquareRoot(Script* script, CallNode* node);
double BuiltinLogarithm(Script* script, CallNode* node);
double BuiltinExponential(Script* script, CallNode* node);
double BuiltinAbsolute(Script* script, CallNode* node);
double BuiltinPower(Script* script, CallNode* node);
double BuiltinFloor(Script* script, CallNode* node);
double BuiltinSign(Script* script, CallNode* node);
double BuiltinPositive(Script* script, CallNode* node);
double BuiltinWrap(Script* script, CallNode* node);
double BuiltinClamp(Script* script, CallNode* node);
double BuiltinRandom(Script* script, CallNode* node);
// builtins_assign.cpp
double BuiltinSet(Script* script, CallNode* node);
double BuiltinAddTo(Script* script, CallNode* node);
double BuiltinSubtractFrom(Script* script, CallNode* node);
double BuiltinMultiplyBy(Script* script, CallNode* node);
double BuiltinDivideBy(Script* script, CallNode* node);
double BuiltinRemainderInto(Script* script, CallNode* node);
double BuiltinPolar(Script* script, CallNode* node);
double BuiltinCartesian(Script* script, CallNode* node);
double BuiltinSetup3D(Script* script, CallNode* node);
double BuiltinRotate3D(Script* script, CallNode* node);
// builtins_audio.cpp
double BuiltinLeftSpectrum(Script* script, CallNode* node);
double BuiltinRightSpectrum(Script* script, CallNode* node);
double BuiltinLeftWave(Script* script, CallNode* node);
double BuiltinRightWave(Script* script, CallNode* node);
double BuiltinEcho(Script* script, CallNode* node);
