// The built-in function table: its entries (listed in builtin_list.h), the lookups the compiler
// makes in it, and the choice of the handler a compiled call runs.
#pragma once

#include <cstdint>

#include "script/script.h"

// How native code computes a call of a built-in (the built-in table's column "native").
enum class NativeKind : int8_t {
  OwnHandler = 0,  // runs the call's handler
  Add,             // "+", "-" and "*": folded from the left with SSE2 instructions
  Subtract,
  Multiply,
  Positive,  // "POS": x >= 0 ? x : 0, with a compare and a branch, as the C++ is compiled
  Unary,     // another value operation of one operand: its Apply, called
  Binary,    // another value operation of two or more: its Apply, called from the left
  Set,       // "SET" of a variable: the value, then the store
  Sequence,  // the operands in order, the last value (0 for none)
  If,        // "IF": the condition against 0, then one branch or the other
  Wrap,      // "WRAP" of one operand: the fractional part, by its function; of more: OwnHandler
  Compare,   // a comparison: COMISD (UCOMISD for "==" and "!="), then 1 or 0
  Absolute,  // "ABS": the sign bit cleared
  Negate,    // "NEG": the sign bit flipped
};

// Which comparison a Compare is.
enum class NativeRelation : int8_t { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

// An Apply out of line, with its doubles in SSE registers on 32-bit x86 too (returned_double.h).
using NativeUnaryApply = ReturnedDouble(RAVLO_SSE_CALL*)(double x);
using NativeBinaryApply = ReturnedDouble(RAVLO_SSE_CALL*)(double a, double b);

struct NativeOperation {
  NativeKind kind;
  NativeUnaryApply unary;
  NativeBinaryApply binary;
  NativeRelation relation;  // of a Compare
};

// One entry of the table. A maximum of kNoOperandLimit stands for no practical limit.
struct Builtin {
  int32_t id;
  const char* name;
  int32_t minOperands;
  int32_t maxOperands;
  // The general handler: reads every operand through EvaluateOperand, so it serves any call.
  Handler handler;
  // The handler for one compiled call: a faster one for the kinds of the call's operands that
  // behaves exactly like handler, or handler itself.
  Handler (*chooseHandler)(const CallNode* node);
  // For a value operation: the handler of a "SET" of a variable to a call of this entry, which
  // computes the call in place of running its handler; null for every other entry.
  Handler (*chooseAssignment)(const CallNode* source);
  // How native code (native_blocks.h) computes a call of this entry.
  NativeOperation native;
};
constexpr int32_t kNoOperandLimit = 9999;

#define BUILTIN(id, name, minOperands, maxOperands, Operation) +1
constexpr int32_t kBuiltinCount = 0
#include "script/builtin_list.h"
    ;
#undef BUILTIN

// The id of "DECLARE", whose entry is also the body of every block.
constexpr int32_t kDeclareId = 1;

// The table in its order, ended by an entry whose id is 0.
extern const Builtin builtinTable[kBuiltinCount + 1];

// The id of the first entry whose name equals word without regard to case, or -1.
int32_t FindBuiltinByName(const char* word);
// The first entry with that id, or null.
const Builtin* FindBuiltinById(int32_t id);
// The handler a compiled call runs: its entry's choice for the call's operands; a handler that
// yields 0 when the entry or its handler is missing.
Handler ChooseHandler(const CallNode* node);
// The handler of a "SET" of a variable to source that computes source in place, or null.
Handler ChooseAssignment(const CallNode* source);

// Evaluates a block body: the operands in order, the last value; starts the block's loop-pass
// count afresh. The compiler gives it to every block's top call.
RAVLO_HANDLER HandlerValue EvaluateBlockBody(Script* script, CallNode* node);
