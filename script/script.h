// Rembic: the compiled form of a script and the operations through which the rest of the module
// compiles scripts and reaches their variables and blocks. The reader is in reader.h, the
// evaluator in evaluator.h, the built-in table in builtins.h, arrays in arrays.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/convert.h"
#include "script/limits.h"
#include "script/returned_double.h"

// Limits of one script. Each is a fixed array in the Script record, so a script can never need
// more; the compiler refuses a source that would.
constexpr int kMaxVariables = 256;
constexpr int kMaxBlocks = 256;
// Room for one kind's binding record (move, color, waveform or particle).
constexpr int kKindBindingSlots = 167;

struct Script;
struct CallNode;
struct Builtin;

// Every handler is declared "RAVLO_HANDLER HandlerValue Name(Script* script, CallNode* node)", so
// that its value comes back in an SSE register on 32-bit x86 too (returned_double.h), and there
// its two arguments travel in registers rather than on the stack (regparm).
#if defined(__i386__)
#define RAVLO_HANDLER RAVLO_SSE_CALL __attribute__((regparm(2)))
#else
#define RAVLO_HANDLER RAVLO_SSE_CALL
#endif
using HandlerValue = ReturnedDouble;
using Handler = HandlerValue(RAVLO_HANDLER*)(Script* script, CallNode* node);

struct NumArray {
  int32_t capacity;  // element cells that exist: a multiple of 32, 0..4096
  double* elements;  // present only when capacity > 0
};

enum class SymbolKind : int32_t { Scalar = 1, Array = 2 };

struct Symbol {
  char* name;  // own copy
  SymbolKind kind;
  union {
    double* cell;     // Scalar: its cell in Script::variables
    NumArray* array;  // Array
  };
  Symbol* next;
};

enum class OperandTag : int32_t { Number = 1, Variable = 2, Call = 3, ArrayElement = 4 };

struct Operand;

struct ArrayRef {
  NumArray* array;
  Operand* index;
};

struct Operand {
  OperandTag tag;
  // The source line the operand was read on, for tools that report on a compiled script (the
  // field fills what would otherwise be padding before the payload).
  int32_t line;
  union {
    double number;
    double* cell;
    CallNode* call;
    ArrayRef* element;
  };
};

struct CallNode {
  const Builtin* builtin;
  int32_t operandCount;
  int32_t operandCapacity;
  Operand* operands;
  // The function that evaluates this call, chosen once by the compiler from the builtin entry
  // (and its operand count), so that evaluation dispatches with one indirect call.
  Handler handler;
  // The built-in calls of this call's tree, itself included: what one evaluation of it costs at
  // most, loops aside (work_budget.h).
  int32_t steps;
  // Where the values of the first two operands are, for each that is a number (the operand's
  // own) or a variable (its cell), or, for a product of one of those and a call, where the
  // factor's is; null for any other operand. A handler that computes a small
  // call in place of running it reads them here, whatever their kinds. A call of one operand that
  // is such a small call, and a "SET" of a variable to a call, hold that call's two instead
  // (operand_handlers.h).
  const double* values[2];
  // For each of the first two operands that is a product of a number or a variable and a call,
  // that call, which the handler runs itself; null for other operands. A "SET" of a variable to
  // a call holds that call's two.
  CallNode* inner[2];
  // In a block whose calls run one into the next, the call after this one, which this call's
  // handler runs when it is done (operand_handlers.h); null for the last call and everywhere
  // else. Only the block's handler starts such a chain, at its first call.
  CallNode* next;
};

// One slot of the kind binding area: a variable reference, a block or a 32-bit integer.
union BindingSlot {
  double* variable;
  CallNode* block;
  int32_t integer;
};

// What the frames of work (work_budget.h) have shown of a script.
struct ScriptWork {
  int32_t framesOutOfWork;  // frames in a row in which it ran out of work
  int32_t retired;          // taken out of the rotation for the rest of the run
  int32_t reported;         // its out-of-work error has been reported
};

// Machine code compiled for one of the script's blocks (native_blocks.h). The entry takes the
// script and six values, which it stores into their cells before it runs the block; null: none.
// On 32-bit x86 the script travels in eax and the first three values in SSE registers.
#if defined(__i386__)
#define RAVLO_NATIVE_ENTRY RAVLO_SSE_CALL __attribute__((regparm(1)))
#else
#define RAVLO_NATIVE_ENTRY
#endif
using NativeEntry = HandlerValue(RAVLO_NATIVE_ENTRY*)(Script* script, double a, double b, double c,
                                                      double d, double e, double f);
// The row entry (native_blocks.h) fills a run of a map row; on 32-bit x86 both arguments travel in
// eax and edx.
#if defined(__i386__)
#define RAVLO_NATIVE_ROW __attribute__((regparm(2)))
#else
#define RAVLO_NATIVE_ROW
#endif
struct NativeRow;
using NativeRowEntry = void(RAVLO_NATIVE_ROW*)(Script* script, NativeRow* row);
struct NativeCode {
  void* memory;
  size_t bytes;
  NativeEntry entry;
  NativeRowEntry row;  // null: none
  int32_t attempted;   // a layer has tried to compile the entry, whatever came of it
};

struct Script {
  // Display name, shown in runtime messages and by the script-name display. The compiler gives a
  // default (the path of a file, "Internal" for the internal source); the script library may set
  // its own.
  const char* name;
  Symbol* symbols;  // most recently created first
  int32_t variableCount;
  double variables[kMaxVariables];
  int32_t blockCount;
  char* blockNames[kMaxBlocks];
  CallNode* blockCalls[kMaxBlocks];
  int32_t blockLines[kMaxBlocks];  // the source line of each block's name
  // Byte storage, so that a kind's binding record can live here (objects of such plain types are
  // created implicitly in byte arrays).
  alignas(BindingSlot) unsigned char kindBinding[kKindBindingSlots * sizeof(BindingSlot)];
  // The compiler's default display name for a file script (a copy of its path), released with
  // the script; name points here until the script library sets a name of its own.
  char* defaultName;
  ScriptWork work;
  // Room for the symbols created after compilation (limits.h), and the count of arrays so far.
  int32_t compiled;  // 1 once compilation is complete
  int32_t reservedUsed;
  Symbol reservedSymbols[kReservedSymbols];
  char reservedNames[kReservedSymbols][kReservedNameBytes];
  int32_t arrayCount;
  NativeCode native;
};

// A kind's binding record laid over the kindBinding area, from slot firstSlot on. Binding records
// hold only variable references, block references and 32-bit integers, one per slot.
template <class Binding>
Binding& KindBinding(Script* script, int firstSlot = 0) {
  static_assert(alignof(Binding) <= alignof(BindingSlot), "binding needs a stronger alignment");
  static_assert(sizeof(Binding) <= sizeof(Script::kindBinding), "binding does not fit the area");
  return *reinterpret_cast<Binding*>(script->kindBinding + firstSlot * sizeof(BindingSlot));
}

// Compiles the file at path, or the pending internal source (reader.h) when path is null.
// Returns the new script, or null after a compile error or when the file cannot be opened.
Script* CompileScript(const char* path);

double* FindOrCreateVariable(Script* script, const char* name);
NumArray* FindOrCreateArray(Script* script, const char* name);
void SetVariable(Script* script, const char* name, double value);
double GetVariable(Script* script, const char* name);
// Evaluates the first block of that name (case-insensitive); 0, or -1 when there is none.
int RunBlock(Script* script, const char* name);
CallNode* FindBlock(Script* script, const char* name);

// Tells a tool every name the module looks up in a script: the variables that a binding creates
// or reads (through FindOrCreateVariable, and so GetVariable and SetVariable) and the blocks it
// looks for (FindBlock, and so RunBlock). The checker learns from it which names each kind of
// script exchanges with the module. Null removes the hook; ResetScriptState removes it too.
enum class NameLookup : int32_t { Variable = 1, Block = 2 };
using NameLookupHook = void (*)(NameLookup what, const char* name, void* context);
void SetNameLookupHook(NameLookupHook hook, void* context);

// Releases a script and everything built for it. The module itself never discards a script; this
// is for tools, tests and the fuzzer.
void FreeScript(Script* script);

// Compile and runtime error reporting. Both format the message (at most 1023 characters) and show
// it through the platform's warning notice only when script debugging is on (errors.h); a hook
// installed with SetScriptErrorHook (errors.h) hears every error whatever that setting says.
void ReportCompileError(const char* format, ...);
// A runtime error of script: the message is "Sciprt: NAME", two line breaks and the reason.
void ReportRuntimeError(const Script* script, const char* reasonFormat, ...);

// The conversion of a double to a 32-bit integer used by the integer built-ins, array indexing and
// the waveform and particle code: truncate toward zero to 64 bits and keep the low 32 bits; NaN,
// infinities and magnitudes of 2^63 or more give 0.
inline int32_t ToInt32(double value) { return DoubleToInt32(value); }

// The name a script compiled from the internal source carries until someone sets another.
extern const char kInternalScriptName[];  // "Internal"

// Puts the language's module-wide state (reader, scratch cell, rotation matrix, error hooks) back
// to its state at load.
void ResetScriptState();
