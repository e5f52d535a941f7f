// The compiler: turns one source into a Script of named blocks, each a tree of built-in calls.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/builtins.h"
#include "script/compiler.h"
#include "script/names.h"
#include "script/native_blocks.h"
#include "script/number.h"
#include "script/operand_handlers.h"
#include "script/reader.h"
#include "script/script_state.h"
#include "script/symbols.h"

namespace {

// Results of ParseOperand.
constexpr int kOperandDone = 0;
constexpr int kListEnd = 1;
constexpr int kParseError = -1;

void FreeCall(CallNode* node);

void FreeOperand(Operand& operand) {
  if (operand.tag == OperandTag::Call) {
    FreeCall(operand.call);
  } else if (operand.tag == OperandTag::ArrayElement && operand.element != nullptr) {
    if (operand.element->index != nullptr) FreeOperand(*operand.element->index);
    std::free(operand.element->index);
    std::free(operand.element);
  }
}

// A packed call keeps its operands in the same allocation, right behind the node.
Operand* PackedOperands(CallNode* node) { return reinterpret_cast<Operand*>(node + 1); }

void FreeCall(CallNode* node) {
  if (node == nullptr) return;
  for (int32_t i = 0; i < node->operandCount; ++i) FreeOperand(node->operands[i]);
  if (node->operands != PackedOperands(node)) std::free(node->operands);
  std::free(node);
}

// Moves a finished call's operands next to the node, so that evaluation reaches an operand with
// one load less (the operand-kind handlers rely on it). Null, after "Out of memory", without
// memory for that; the node is then released.
CallNode* PackCall(CallNode* node) {
  const size_t operandBytes = static_cast<size_t>(node->operandCount) * sizeof(Operand);
  auto* packed = static_cast<CallNode*>(std::malloc(sizeof(CallNode) + operandBytes));
  if (packed == nullptr) {
    ReportCompileError("Out of memory");
    FreeCall(node);
    return nullptr;
  }
  *packed = *node;
  packed->operands = PackedOperands(packed);
  packed->operandCapacity = node->operandCount;
  if (operandBytes > 0)
    std::memcpy(static_cast<void*>(packed->operands), node->operands, operandBytes);
  std::free(node->operands);
  std::free(node);
  NoteReadValues(packed);
  return packed;
}

// Capacity steps: 4 from empty, doubling while at most 16, then 16 more at a time.
int32_t NextCapacity(int32_t capacity) {
  if (capacity == 0) return 4;
  if (capacity <= 16) return capacity * 2;
  return capacity + 16;
}

// A new zeroed operand at the end of the node's list, or null ("Out of memory" reported).
Operand* AppendOperand(CallNode* node) {
  if (node->operandCount == node->operandCapacity) {
    const int32_t capacity = NextCapacity(node->operandCapacity);
    auto* grown = static_cast<Operand*>(
        std::realloc(node->operands, static_cast<size_t>(capacity) * sizeof(Operand)));
    if (grown == nullptr) {
      ReportCompileError("Out of memory");
      return nullptr;
    }
    node->operands = grown;
    node->operandCapacity = capacity;
  }
  Operand* operand = &node->operands[node->operandCount++];
  std::memset(static_cast<void*>(operand), 0, sizeof(Operand));
  operand->tag = OperandTag::Number;
  operand->line = ReaderLineCounter();
  return operand;
}

bool ExpectToken(const char* token, const char* keyword) {
  if (SameTextIgnoringCase(token, keyword)) return true;
  ReportCompileError("Expected '%s' but got '%s'", keyword, token);
  return false;
}

CallNode* CompileCall(Script* script, int32_t id, int depth);
int ParseOperand(Script* script, CallNode* node, int depth);

// A call or an array index one level below depth; refused beyond the nesting bound, because the
// compiler and the evaluator recurse once per level.
bool MayNestBelow(int depth) {
  if (depth < kMaxNesting) return true;
  ReportCompileError("Nesting too deep (more than %d levels)", kMaxNesting);
  scriptState.reader.nestingRefused = 1;
  return false;
}

int ParseVariable(Script* script, CallNode* node, const char* name) {
  if (!IsIdentifier(name)) {
    ReportCompileError("Invalid variable '%s'", name);
    return kParseError;
  }
  Operand* operand = AppendOperand(node);
  if (operand == nullptr) return kParseError;
  double* cell = FindOrAddVariable(script, name);
  if (cell == nullptr) {
    ReportCompileError("Too many variables (a script holds at most %d)", kMaxVariables);
    return kParseError;
  }
  operand->tag = OperandTag::Variable;
  operand->cell = cell;
  return kOperandDone;
}

// call := "(" NAME operand* ")", read from after its "(": NAME is a built-in's, and CompileCall
// reads the operands up to the ")".
int ParseCall(Script* script, CallNode* node, int depth) {
  const char* word = NextToken(kTokenRequired);
  if (word == nullptr || !MayNestBelow(depth)) return kParseError;
  const int32_t id = FindBuiltinByName(word);
  if (id == -1) {
    ReportCompileError("Invalid function '%s'", word);
    return kParseError;
  }
  Operand* operand = AppendOperand(node);
  if (operand == nullptr) return kParseError;
  CallNode* call = CompileCall(script, id, depth + 1);
  if (call == nullptr) return kParseError;
  // The nested compile never touches this node's list, so the operand has not moved.
  operand->tag = OperandTag::Call;
  operand->call = call;
  return kOperandDone;
}

// The word after "[": a "$" and an identifier; the name, or null after the error.
const char* ReadArrayName() {
  const char* word = NextToken(kTokenRequired);
  if (word == nullptr) return nullptr;
  if (word[0] != '$') {
    ReportCompileError("Variable required");
    return nullptr;
  }
  if (!IsIdentifier(word + 1)) {
    ReportCompileError("Invalid variable '%s'", word + 1);
    return nullptr;
  }
  return word + 1;
}

// An array-element operand for the named array, its index still to come; null after the error.
ArrayRef* AppendArrayElement(Script* script, CallNode* node, const char* name) {
  Operand* operand = AppendOperand(node);
  if (operand == nullptr) return nullptr;
  auto* element = static_cast<ArrayRef*>(std::calloc(1, sizeof(ArrayRef)));
  NumArray* array = element != nullptr ? FindOrAddArray(script, name) : nullptr;
  if (array == nullptr) {
    std::free(element);
    ReportCompileError("Out of memory");
    return nullptr;
  }
  operand->tag = OperandTag::ArrayElement;
  operand->element = element;
  element->array = array;
  return element;
}

// The index goes into a list of its own, which then holds exactly that one operand. An error
// inside the index is followed by "Invalid Array specification", except after the nesting bound,
// which would repeat it once for every open index.
bool ParseIndex(Script* script, ArrayRef* element, int depth) {
  if (!MayNestBelow(depth)) return false;
  CallNode indexList{};
  const int result = ParseOperand(script, &indexList, depth + 1);
  element->index = indexList.operands;  // owned by the element from here on, even on failure
  if (result != kOperandDone || indexList.operandCount == 0) {
    if (!scriptState.reader.nestingRefused) ReportCompileError("Invalid Array specification");
    return false;
  }
  return true;
}

// element := "[" "$"NAME operand "]", read from after its "[": the array, the index, the close.
int ParseArrayElement(Script* script, CallNode* node, int depth) {
  const char* name = ReadArrayName();
  if (name == nullptr) return kParseError;
  ArrayRef* element = AppendArrayElement(script, node, name);
  if (element == nullptr || !ParseIndex(script, element, depth)) return kParseError;
  const char* close = NextToken(kTokenRequired);
  if (close == nullptr) return kParseError;
  if (std::strcmp(close, "]") != 0) {
    ReportCompileError("Expected ']'");
    return kParseError;
  }
  return kOperandDone;
}

// operand := "$"NAME | call | element | NUMBER, chosen by the first character of the token
// ("$", "(", "[", or "-", "." and digits). A ")" ends the node's list instead (kListEnd); a word
// that starts with any other character is skipped without an operand.
int ParseOperand(Script* script, CallNode* node, int depth) {
  const char* token = NextToken(kTokenRequired);
  if (token == nullptr) return kParseError;
  const char first = token[0];
  if (first == '$') return ParseVariable(script, node, token + 1);
  if (first == '(') return ParseCall(script, node, depth);
  if (first == ')') return kListEnd;
  if (first == '-' || first == '.' || (first >= '0' && first <= '9')) {
    Operand* operand = AppendOperand(node);
    if (operand == nullptr) return kParseError;
    operand->number = ReadNumberToken(token);
    return kOperandDone;
  }
  if (first == '[') return ParseArrayElement(script, node, depth);
  return kOperandDone;
}

// A count outside the entry's range is "Not enough" or "Too many arguments to function 'NAME'",
// with the range: "(should be 2)", or "(should be 1-3)" when it is not one number.
bool CheckArity(const Builtin* entry, int32_t count) {
  const bool tooFew = count < entry->minOperands;
  if (!tooFew && count <= entry->maxOperands) return true;
  char range[32];
  if (entry->minOperands == entry->maxOperands) {
    std::snprintf(range, sizeof range, "%d", static_cast<int>(entry->minOperands));
  } else {
    std::snprintf(range, sizeof range, "%d-%d", static_cast<int>(entry->minOperands),
                  static_cast<int>(entry->maxOperands));
  }
  ReportCompileError("%s arguments to function '%s' (should be %s)",
                     tooFew ? "Not enough" : "Too many", entry->name, range);
  return false;
}

// The built-in calls of a call's tree, its operands' calls and array indices included; a count
// beyond 32 bits (a file of many millions of calls) stays at the largest one.
int32_t OperandSteps(const Operand& operand) {
  if (operand.tag == OperandTag::Call) return operand.call->steps;
  if (operand.tag == OperandTag::ArrayElement && operand.element != nullptr &&
      operand.element->index != nullptr)
    return OperandSteps(*operand.element->index);
  return 0;
}

int32_t CallSteps(const CallNode* node) {
  int64_t steps = 1;
  for (int32_t i = 0; i < node->operandCount && steps < INT32_MAX; ++i)
    steps += OperandSteps(node->operands[i]);
  return steps < INT32_MAX ? static_cast<int32_t>(steps) : INT32_MAX;
}

CallNode* CompileCall(Script* script, int32_t id, int depth) {
  const Builtin* entry = FindBuiltinById(id);
  auto* node = static_cast<CallNode*>(std::calloc(1, sizeof(CallNode)));
  if (node == nullptr) {
    ReportCompileError("Out of memory");
    return nullptr;
  }
  node->builtin = entry;
  int result = kOperandDone;
  while (result == kOperandDone) result = ParseOperand(script, node, depth);
  if (result == kParseError || !CheckArity(entry, node->operandCount)) {
    FreeCall(node);
    return nullptr;
  }
  node->handler = ChooseHandler(node);
  node->steps = CallSteps(node);
  return PackCall(node);
}

// form := "(" "DECLARE" NAME operand* ")", read from after its "(": the keyword, the block's
// name, and its body as a call of "DECLARE".
bool CompileBlock(Script* script) {
  const char* token = NextToken(kTokenRequired);
  if (token == nullptr || !ExpectToken(token, "DECLARE")) return false;
  const char* name = NextToken(kTokenRequired);
  if (name == nullptr) return false;
  const int32_t line = ReaderLineCounter();
  if (!IsIdentifier(name)) {
    ReportCompileError("Invalid function name");
    return false;
  }
  if (script->blockCount >= kMaxBlocks) {
    ReportCompileError("Too many blocks (a script holds at most %d)", kMaxBlocks);
    return false;
  }
  char* copy = CopyName(name);
  CallNode* body = copy != nullptr ? CompileCall(script, kDeclareId, 1) : nullptr;
  if (body == nullptr) {
    if (copy == nullptr) ReportCompileError("Out of memory");
    std::free(copy);
    return false;
  }
  body->handler = BlockHandler(body);
  script->blockNames[script->blockCount] = copy;
  script->blockCalls[script->blockCount] = body;
  script->blockLines[script->blockCount] = line;
  script->blockCount += 1;
  return true;
}

// script := form*, up to the end of the source.
bool CompileBlocks(Script* script) {
  script->variableCount = 0;
  script->blockCount = 0;
  script->symbols = nullptr;
  for (;;) {
    const char* token = NextToken(kEndAllowed);
    if (token == nullptr) return !ReaderFailed();
    if (!ExpectToken(token, "(") || !CompileBlock(script)) return false;
  }
}

// Creates the script, resets the reader and compiles the blocks, once the source is open (file
// null: the internal source); the partly built script is released on failure.
Script* CompileOpenSource(FILE* file, const char* sourceName) {
  auto* script = static_cast<Script*>(std::calloc(1, sizeof(Script)));
  if (script == nullptr) return nullptr;
  scriptState.compileSourceName = sourceName;
  ResetReader(file);
  const bool compiled = CompileBlocks(script);
  scriptState.compileSourceName = nullptr;
  scriptState.reader.source = nullptr;
  script->compiled = compiled ? 1 : 0;
  if (!compiled) {
    FreeScript(script);
    return nullptr;
  }
  return script;
}

}  // namespace

// A script keeps a copy of its path as its default name; one from the internal source is called
// "Internal", as in its compile messages.
Script* CompileScript(const char* path) {
  if (path == nullptr) {
    Script* script = CompileOpenSource(nullptr, kInternalScriptName);
    if (script != nullptr) script->name = kInternalScriptName;
    return script;
  }
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return nullptr;
  Script* script = CompileOpenSource(file, path);
  std::fclose(file);
  if (script != nullptr) {
    script->defaultName = CopyName(path);
    script->name = script->defaultName != nullptr ? script->defaultName : kInternalScriptName;
  }
  return script;
}

Script* CompileScriptStream(FILE* stream, const char* sourceName) {
  Script* script = CompileOpenSource(stream, sourceName);
  if (script != nullptr) script->name = kInternalScriptName;
  return script;
}

void FreeScript(Script* script) {
  if (script == nullptr) return;
  for (int32_t i = 0; i < script->blockCount; ++i) {
    std::free(script->blockNames[i]);
    FreeCall(script->blockCalls[i]);
  }
  Symbol* symbol = script->symbols;
  while (symbol != nullptr) {
    Symbol* next = symbol->next;
    if (symbol->kind == SymbolKind::Array) {
      std::free(symbol->array->elements);
      std::free(symbol->array);
    }
    if (!IsReservedSymbol(script, symbol)) {
      std::free(symbol->name);
      std::free(symbol);
    }
    symbol = next;
  }
  std::free(script->defaultName);
  FreeNativeCode(script);
  std::free(script);
}
