// The built-in function table, made from builtin_list.h, and the lookups in it.
#include "script/builtins.h"

#include <cstdint>

#include "script/names.h"
#include "script/native_blocks.h"
#include "script/operand_handlers.h"

namespace {

// One entry: the list's columns, and the handlers and native form made from the operation.
template <class Operation>
constexpr Builtin Entry(int32_t id, const char* name, int32_t minOperands, int32_t maxOperands) {
  return {id,
          name,
          minOperands,
          maxOperands,
          GeneralHandler<Operation>(),
          ChooseHandlerFor<Operation>,
          ChooseAssignmentFor<Operation>,
          NativeOperationFor<Operation>()};
}

}  // namespace

#define BUILTIN(id, name, minOperands, maxOperands, Operation) \
  Entry<builtin::Operation>(id, name, minOperands, maxOperands),
const Builtin builtinTable[kBuiltinCount + 1] = {
#include "script/builtin_list.h"
    {0, nullptr, 0, 0, nullptr, nullptr, nullptr, {}},
};
#undef BUILTIN

namespace {

// Entry by entry, the index of its operation in LeafOperations, or -1.
#define BUILTIN(id, name, minOperands, maxOperands, Operation) LeafIndex<builtin::Operation>(),
constexpr int8_t kLeafOperations[kBuiltinCount] = {
#include "script/builtin_list.h"
};
#undef BUILTIN

RAVLO_HANDLER HandlerValue YieldZero(Script*, CallNode*) { return 0; }

}  // namespace

// The first characters are compared before the whole names, so most entries cost one test.
int32_t FindBuiltinByName(const char* word) {
  const int first = UpperAscii(static_cast<unsigned char>(word[0]));
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    if (entry->name[0] != first) continue;
    if (SameTextIgnoringCase(word, entry->name)) return entry->id;
  }
  return -1;
}

const Builtin* FindBuiltinById(int32_t id) {
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    if (entry->id == id) return entry;
  }
  return nullptr;
}

// Every compiled call's entry is one of the table's.
int LeafOperationOf(const Builtin* entry) {
  if (entry == nullptr) return -1;
  return kLeafOperations[entry - builtinTable];
}

Handler ChooseHandler(const CallNode* node) {
  const Builtin* entry = node->builtin;
  if (entry == nullptr || entry->handler == nullptr) return YieldZero;
  return entry->chooseHandler(node);
}

Handler ChooseAssignment(const CallNode* source) {
  const Builtin* entry = source->builtin;
  if (entry == nullptr || entry->handler == nullptr) return nullptr;
  return entry->chooseAssignment(source);
}
