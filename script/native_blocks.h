// Native blocks: a block compiled to x86 machine code, for the one evaluation that runs once
// per pixel of a map, the move block. The code does what the tree walk does, step for step: the
// same operations on the same doubles in the same order, the same functions called for
// everything but "+", "-", "*" and "POS", which it computes with the instructions the compiled
// C++ uses for them, and for every call it does not know the call's own handler, so that errors,
// loops and the work budget behave exactly as under the tree walk. What it saves is the walk: the
// handlers' calls and the loads that find each operand, and the stores of values that the block
// then reads back, which it takes from registers instead.
//
// A native entry first stores its input values into their cells, as the caller would before
// evaluating the block, then runs the block. Where the processor is not x86, where the side
// has no memory for code (platform.h) or where a block needs more than the code knows how to keep
// in registers, nothing is compiled and the tree walk runs as always.
#pragma once

#include <cstdint>

#include "script/operand_handlers.h"
#include "script/script.h"

// The Apply of a value operation, out of line so that native code can call it.
template <class Operation>
RAVLO_SSE_CALL ReturnedDouble NativeUnary(double x) {
  return Operation::Apply(x);
}
template <class Operation>
RAVLO_SSE_CALL ReturnedDouble NativeBinary(double a, double b) {
  return Operation::Apply(a, b);
}

// What native code calls for a value operation of one operand: the elementary function itself
// where the Apply is no more than a call of it, the out-of-line Apply otherwise.
template <class Operation>
constexpr NativeUnaryApply kUnaryFunction = NativeUnary<Operation>;
template <>
inline constexpr NativeUnaryApply kUnaryFunction<builtin::Sine> = MathSin;
template <>
inline constexpr NativeUnaryApply kUnaryFunction<builtin::Cosine> = MathCos;
template <>
inline constexpr NativeUnaryApply kUnaryFunction<builtin::Tangent> = MathTan;
template <>
inline constexpr NativeUnaryApply kUnaryFunction<builtin::ArcTangent> = MathAtan;
template <>
inline constexpr NativeUnaryApply kUnaryFunction<builtin::Logarithm> = MathLog;
template <>
inline constexpr NativeUnaryApply kUnaryFunction<builtin::Exponential> = MathExp;

template <class Operation>
constexpr NativeOperation NativeOperationFor() {
  if constexpr (std::is_same_v<Operation, builtin::Add>) {
    return {NativeKind::Add, nullptr, nullptr};
  } else if constexpr (std::is_same_v<Operation, builtin::Subtract>) {
    return {NativeKind::Subtract, nullptr, nullptr};
  } else if constexpr (std::is_same_v<Operation, builtin::Multiply>) {
    return {NativeKind::Multiply, nullptr, nullptr};
  } else if constexpr (std::is_same_v<Operation, builtin::Positive>) {
    return {NativeKind::Positive, nullptr, nullptr};
  } else if constexpr (UnaryValue<Operation>) {
    return {NativeKind::Unary, kUnaryFunction<Operation>, nullptr};
  } else if constexpr (BinaryValue<Operation>) {
    return {NativeKind::Binary, nullptr, NativeBinary<Operation>};
  } else if constexpr (std::is_same_v<Operation, builtin::Set>) {
    return {NativeKind::Set, nullptr, nullptr};
  } else if constexpr (std::is_same_v<Operation, builtin::Sequence>) {
    return {NativeKind::Sequence, nullptr, nullptr};
  } else {
    return {NativeKind::OwnHandler, nullptr, nullptr};
  }
}

// Whether this build can compile native blocks at all: to x86 code (native_blocks.cpp) or, in the
// browser, to WebAssembly (wasm_blocks.cpp); elsewhere CompileNativeEntry always fails and callers
// keep to the tree walk.
#if (defined(__x86_64__) && !defined(_WIN32)) || (defined(__i386__) && defined(_WIN32)) || \
    defined(__EMSCRIPTEN__)
constexpr bool kNativeBlocks = true;
#else
constexpr bool kNativeBlocks = false;
#endif

// Whether a value that needs more than x86's eight value registers is left to the tree walk;
// WebAssembly's operand stack has no such limit.
#if defined(__EMSCRIPTEN__)
constexpr bool kNativeRegisterLimit = false;
#else
constexpr bool kNativeRegisterLimit = true;
#endif

// The inputs of a native entry: each value is stored into its cells (the second may be null).
constexpr int kNativeEntryInputs = 6;
struct NativeEntryCells {
  double* cells[kNativeEntryInputs][2];
};

// For the compilers: the variable's index among the script's cells, or -1 for a cell elsewhere,
// and where a variable's cell lies from the script's own address.
inline int NativeVariableIndex(const Script* script, const double* cell) {
  const double* first = script->variables;
  if (cell == nullptr || cell < first || cell >= first + kMaxVariables) return -1;
  return static_cast<int>(cell - first);
}
inline int32_t NativeCellOffset(const Script* script, int index) {
  return static_cast<int32_t>(reinterpret_cast<const char*>(script->variables + index) -
                              reinterpret_cast<const char*>(script));
}

// Compiles block (a block of script) into the script's native entry (Script::native), with the
// inputs' cells; false, and no entry, when it cannot be compiled here. A script has at most one
// entry: a second compile replaces the first.
bool CompileNativeEntry(Script* script, CallNode* block, const NativeEntryCells& inputs);

// Releases the script's native code, if it has any.
void FreeNativeCode(Script* script);
