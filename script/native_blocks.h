// Native blocks: a block compiled to x86 machine code, for the one evaluation that runs once
// per pixel of a map, the move block. The code does what the tree walk does, step for step: the
// same operations on the same doubles in the same order, the same functions called for
// everything but "+", "-", "*", "POS", "ABS", "NEG", the comparisons and IF, which it computes
// with the instructions the compiled C++ uses for them, and for every call it does not know the
// call's own handler, so that errors, loops and the work budget behave exactly as under the tree
// walk. What it saves is the walk: the handlers' calls and the loads that find each operand, and
// the stores of values that the block then reads back, which it takes from registers instead. Its
// stores into variables keep a NaN as the one NaN of kept_value.h, as the walk's do, so that the
// bits are the same on both paths whichever operand's NaN the processor and the compiler happened
// to carry.
//
// A native entry first stores its input values into their cells, as the caller would before
// evaluating the block, then runs the block. A block that calls nothing out (value operations,
// IF, WRAP of one value, SET of variables) also gets a row entry, which runs the move layer's fill
// of a run of map pixels around it (NativeRow). Where the processor is not x86, where the side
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

// "WRAP" of one operand, out of line for native code.
inline RAVLO_SSE_CALL ReturnedDouble NativeFractionalPart(double x) {
  return builtin::Wrap::FractionalPart(x);
}

template <class Operation>
constexpr NativeOperation NativeOperationFor() {
  if constexpr (std::is_same_v<Operation, builtin::Add>) {
    return {NativeKind::Add, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Subtract>) {
    return {NativeKind::Subtract, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Multiply>) {
    return {NativeKind::Multiply, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Positive>) {
    return {NativeKind::Positive, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Absolute>) {
    return {NativeKind::Absolute, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Negate>) {
    return {NativeKind::Negate, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Less>) {
    return {NativeKind::Compare, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::LessEqual>) {
    return {NativeKind::Compare, nullptr, nullptr, NativeRelation::LessEqual};
  } else if constexpr (std::is_same_v<Operation, builtin::Greater>) {
    return {NativeKind::Compare, nullptr, nullptr, NativeRelation::Greater};
  } else if constexpr (std::is_same_v<Operation, builtin::GreaterEqual>) {
    return {NativeKind::Compare, nullptr, nullptr, NativeRelation::GreaterEqual};
  } else if constexpr (std::is_same_v<Operation, builtin::Equal>) {
    return {NativeKind::Compare, nullptr, nullptr, NativeRelation::Equal};
  } else if constexpr (std::is_same_v<Operation, builtin::NotEqual>) {
    return {NativeKind::Compare, nullptr, nullptr, NativeRelation::NotEqual};
  } else if constexpr (UnaryValue<Operation>) {
    return {NativeKind::Unary, kUnaryFunction<Operation>, nullptr, NativeRelation::Less};
  } else if constexpr (BinaryValue<Operation>) {
    return {NativeKind::Binary, nullptr, NativeBinary<Operation>, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Set>) {
    return {NativeKind::Set, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Sequence>) {
    return {NativeKind::Sequence, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::If>) {
    return {NativeKind::If, nullptr, nullptr, NativeRelation::Less};
  } else if constexpr (std::is_same_v<Operation, builtin::Wrap>) {
    return {NativeKind::Wrap, NativeFractionalPart, nullptr, NativeRelation::Less};
  } else {
    return {NativeKind::OwnHandler, nullptr, nullptr, NativeRelation::Less};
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
// With both sources given and no cells for the last four inputs, the script also gets a row entry
// (NativeRow) when its block calls nothing but value operations.
constexpr int kNativeEntryInputs = 6;
struct NativeEntryCells {
  double* cells[kNativeEntryInputs][2];
  double* sources[2];  // SrcX and SrcY, which the row entry reads after the block
};

// A run of one map row for the row entry, which does for each column from column up to end what
// the move layer's fill does pixel by pixel (layers/move/move_map.cpp): x = (column - centre
// column) / scaleX and y store into the first two inputs' cells, the block runs, and each source
// goes back to pixels (source x scale + centre), to the picture (below 0 and NaN to 0, beyond
// last to last) and to 16.16, saturating, into the entry at entries; column ends at end and
// entries after the last entry written. The block's work is the caller's to count.
struct NativeRow {
  double scaleX, scaleY;
  double centreX, centreY;
  double lastX, lastY;
  double y;
  int32_t centreColumn;
  int32_t column;
  int32_t end;
  int32_t* entries;  // pairs of x and y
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

// For the compilers: whether the code for the operand calls a handler or reads an array element,
// which can run loops and so reads the block's loop-pass count (value operations and IF of those
// call no handler); and whether the block can have a row entry: both sources given, none of the
// last four inputs, and nothing in the block that calls out (whose work and errors the fill counts
// pixel by pixel).
bool NativeCallsOut(const Operand& operand);
bool NativeRowEntryPossible(const CallNode* block, const NativeEntryCells& inputs);

// Compiles block (a block of script) into the script's native entry (Script::native), with the
// inputs' cells; false, and no entry, when it cannot be compiled here. A script has at most one
// entry: a second compile replaces the first.
bool CompileNativeEntry(Script* script, CallNode* block, const NativeEntryCells& inputs);

// Releases the script's native code, if it has any.
void FreeNativeCode(Script* script);
