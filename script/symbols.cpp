// The operations through which the module reaches a script's variables, arrays and blocks.
#include "script/symbols.h"

#include <cstdlib>
#include <cstring>

#include "script/arrays.h"
#include "script/evaluator.h"
#include "script/limits.h"
#include "script/names.h"
#include "script/script_state.h"

namespace {

Symbol* FindSymbol(Script* script, const char* name, SymbolKind kind) {
  for (Symbol* symbol = script->symbols; symbol != nullptr; symbol = symbol->next) {
    if (symbol->kind == kind && SameTextIgnoringCase(symbol->name, name)) return symbol;
  }
  return nullptr;
}

// A symbol from the script's reserved room, once the script is compiled and while room is left.
Symbol* ReservedSymbol(Script* script, const char* name) {
  const size_t length = std::strlen(name);
  if (!script->compiled || script->reservedUsed >= kReservedSymbols || length >= kReservedNameBytes)
    return nullptr;
  const int32_t i = script->reservedUsed++;
  Symbol* symbol = &script->reservedSymbols[i];
  std::memcpy(script->reservedNames[i], name, length + 1);
  symbol->name = script->reservedNames[i];
  return symbol;
}

Symbol* AddSymbol(Script* script, const char* name, SymbolKind kind) {
  Symbol* symbol = ReservedSymbol(script, name);
  if (symbol == nullptr) {
    symbol = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol)));
    if (symbol == nullptr) return nullptr;
    symbol->name = CopyName(name);
    if (symbol->name == nullptr) {
      std::free(symbol);
      return nullptr;
    }
  }
  symbol->kind = kind;
  symbol->next = script->symbols;
  script->symbols = symbol;
  return symbol;
}

void TellLookup(NameLookup what, const char* name) {
  if (scriptState.nameLookupHook != nullptr) {
    scriptState.nameLookupHook(what, name, scriptState.nameLookupHookContext);
  }
}

}  // namespace

void SetNameLookupHook(NameLookupHook hook, void* context) {
  scriptState.nameLookupHook = hook;
  scriptState.nameLookupHookContext = context;
}

double* FindOrAddVariable(Script* script, const char* name) {
  if (Symbol* found = FindSymbol(script, name, SymbolKind::Scalar)) return found->cell;
  if (script->variableCount >= kMaxVariables) return nullptr;
  Symbol* symbol = AddSymbol(script, name, SymbolKind::Scalar);
  if (symbol == nullptr) return nullptr;
  symbol->cell = &script->variables[script->variableCount++];
  *symbol->cell = 0;
  return symbol->cell;
}

NumArray* FindOrAddArray(Script* script, const char* name) {
  if (Symbol* found = FindSymbol(script, name, SymbolKind::Array)) return found->array;
  auto* array = static_cast<NumArray*>(std::calloc(1, sizeof(NumArray)));
  if (array == nullptr) return nullptr;
  Symbol* symbol = AddSymbol(script, name, SymbolKind::Array);
  if (symbol == nullptr) {
    std::free(array);
    return nullptr;
  }
  symbol->array = array;
  // The arrays a script names get their storage while it is compiled (limits.h).
  if (!script->compiled && script->arrayCount++ < kPreallocatedArrays)
    EnsureCapacity(array, kArrayMaxElements - 1);
  return array;
}

// A variable beyond the script's 256 cannot exist: the caller gets the spare cell, shared by all
// such requests, and the runtime error says why its value is not the script's.
double* FindOrCreateVariable(Script* script, const char* name) {
  TellLookup(NameLookup::Variable, name);
  if (double* cell = FindOrAddVariable(script, name)) return cell;
  ReportRuntimeError(script, "Too many variables (at most %d): '%s'", kMaxVariables, name);
  scriptState.spareCell = 0;
  return &scriptState.spareCell;
}

// An array that cannot be stored for lack of memory is an empty one nothing keeps.
NumArray* FindOrCreateArray(Script* script, const char* name) {
  if (NumArray* array = FindOrAddArray(script, name)) return array;
  return &scriptState.spareArray;
}

void SetVariable(Script* script, const char* name, double value) {
  *FindOrCreateVariable(script, name) = value;
}

double GetVariable(Script* script, const char* name) { return *FindOrCreateVariable(script, name); }

CallNode* FindBlock(Script* script, const char* name) {
  TellLookup(NameLookup::Block, name);
  for (int32_t i = 0; i < script->blockCount; ++i) {
    if (SameTextIgnoringCase(script->blockNames[i], name)) return script->blockCalls[i];
  }
  return nullptr;
}

int RunBlock(Script* script, const char* name) {
  CallNode* block = FindBlock(script, name);
  if (block == nullptr) return -1;
  EvaluateCall(script, block);
  return 0;
}

bool IsReservedSymbol(const Script* script, const Symbol* symbol) {
  return symbol >= script->reservedSymbols && symbol < script->reservedSymbols + kReservedSymbols;
}
