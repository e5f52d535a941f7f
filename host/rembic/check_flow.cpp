#include "host/rembic/check_flow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "layers/waveform/waveform_script.h"
#include "script/builtins.h"

namespace {

enum class Touch { Read, Store, Update };

// One read or store of a variable, in evaluation order.
struct Event {
  const double* cell;
  int line;
  Touch touch;
  int block;
  bool constant;  // a plain store of a value that reads no variable or array
};

bool Named(const CallNode* node, const char* name) {
  return node->builtin != nullptr && std::strcmp(node->builtin->name, name) == 0;
}

bool ReadsAnything(const Operand& operand) {
  if (operand.tag == OperandTag::Variable || operand.tag == OperandTag::ArrayElement) return true;
  if (operand.tag != OperandTag::Call) return false;
  for (int32_t i = 0; i < operand.call->operandCount; ++i) {
    if (ReadsAnything(operand.call->operands[i])) return true;
  }
  return false;
}

struct Walker {
  int block = 0;
  std::vector<Event> events;

  void Operand_(const Operand& operand) {
    switch (operand.tag) {
      case OperandTag::Variable:
        events.push_back({operand.cell, operand.line, Touch::Read, block, false});
        return;
      case OperandTag::ArrayElement:
        Operand_(*operand.element->index);
        return;
      case OperandTag::Call:
        Call(operand.call);
        return;
      case OperandTag::Number:
        return;
    }
  }

  void Store(const Operand& target, bool compound, bool constant) {
    if (target.tag == OperandTag::Variable) {
      events.push_back(
          {target.cell, target.line, compound ? Touch::Update : Touch::Store, block, constant});
    } else {
      Operand_(target);
    }
  }

  // Values before the stores they feed; a loop's counter is stored before its body runs.
  void Call(const CallNode* node) {
    bool compound = false;
    const int32_t targets = std::min(StoredOperands(node, &compound), node->operandCount);
    const bool loop = Named(node, "LOOP");
    const int32_t valuesBeforeStore =
        loop ? std::min<int32_t>(3, node->operandCount) : node->operandCount;
    for (int32_t i = targets; i < valuesBeforeStore; ++i) Operand_(node->operands[i]);
    const bool constant = targets == 1 && node->operandCount == 2 && !compound && !loop &&
                          !ReadsAnything(node->operands[1]);
    for (int32_t i = 0; i < targets; ++i) Store(node->operands[i], compound, constant);
    for (int32_t i = valuesBeforeStore; i < node->operandCount; ++i) Operand_(node->operands[i]);
  }
};

std::map<const double*, std::string> CellNames(const Script* script) {
  std::map<const double*, std::string> names;
  for (const Symbol* symbol = script->symbols; symbol != nullptr; symbol = symbol->next) {
    if (symbol->kind == SymbolKind::Scalar) names[symbol->cell] = symbol->name;
  }
  return names;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && EditDistance(a, b) == 0;
}

// When the module runs a block: init first (0), the once-a-frame blocks (1), the main block
// (2); -1 for a block it never runs. A script of no known kind runs init first, the rest after.
int RankOf(const std::string& name, const CheckKind* kind, const KindNames* names) {
  if (SameName(name, "init")) return 0;
  if (kind == nullptr || names == nullptr) return 1;
  if (SameName(name, kind->mainBlock)) return 2;
  return names->blocks.count(name) != 0 ? 1 : -1;
}

struct Flow {
  const Script* script;
  const CheckKind* kind;
  const KindNames* names;
  std::map<const double*, std::string> cellNames;
  std::vector<int> ranks;  // per block
  std::vector<CheckWarning> warnings;

  std::string Shown(const double* cell) { return "'$" + cellNames[cell] + "'"; }
  bool ModuleOwns(const double* cell) {
    return names != nullptr && names->variables.count(cellNames[cell]) != 0;
  }
};

// The events of every block the module runs, in the order it runs them.
std::vector<Event> EvaluationOrder(Flow& flow) {
  Walker walker;
  for (int rank = 0; rank <= 2; ++rank) {
    for (int32_t i = 0; i < flow.script->blockCount; ++i) {
      if (flow.ranks[i] != rank) continue;
      walker.block = i;
      walker.Call(flow.script->blockCalls[i]);
    }
  }
  return walker.events;
}

// A read that comes before every store of the variable is 0 there. That is the intent of a
// value carried over from the evaluation before ("$last"), so it is named only when it cannot be:
// the read is in init and only later blocks store, or every store is of a constant that the
// author meant to be there from the start.
void ReadsBeforeStores(Flow& flow, const std::vector<Event>& events) {
  std::map<const double*, std::vector<const Event*>> byCell;
  for (const Event& event : events) byCell[event.cell].push_back(&event);
  for (const auto& [cell, list] : byCell) {
    const Event& first = *list.front();
    if (first.touch != Touch::Read || flow.ModuleOwns(cell)) continue;
    const Event* store = nullptr;
    bool allConstant = true, initStores = false;
    for (const Event* event : list) {
      if (event->touch == Touch::Read) continue;
      if (store == nullptr) store = event;
      if (!event->constant) allConstant = false;
      if (flow.ranks[event->block] == 0) initStores = true;
    }
    if (store == nullptr) continue;
    const std::string where = " (it is set on line " + std::to_string(store->line) + ")";
    if (flow.ranks[first.block] == 0 && !initStores) {
      flow.warnings.push_back(
          {first.line, flow.Shown(cell) +
                           " is read in 'init' before any block sets it, so it is 0 there" +
                           where});
    } else if (allConstant) {
      flow.warnings.push_back(
          {first.line, flow.Shown(cell) +
                           " is read before any block sets it, so it is 0 the first time" + where +
                           "; set it earlier, in 'init' if it never changes"});
    }
  }
}

// Within one block, a top-level plain store whose value a later top-level plain store replaces
// with nothing reading it in between. Stores inside a condition or a loop may not happen, so they
// end the search for their variable rather than count as a replacement.
void StoresOverwritten(Flow& flow, int32_t block) {
  const CallNode* body = flow.script->blockCalls[block];
  std::map<const double*, int> pending;  // cell -> line of the store nothing has read yet
  for (int32_t s = 0; s < body->operandCount; ++s) {
    const Operand& statement = body->operands[s];
    const bool plainStore = statement.tag == OperandTag::Call &&
                            (Named(statement.call, "SET") || Named(statement.call, "=")) &&
                            statement.call->operandCount == 2 &&
                            statement.call->operands[0].tag == OperandTag::Variable;
    Walker walker;
    if (plainStore) {
      walker.Operand_(statement.call->operands[1]);
    } else {
      walker.Operand_(statement);
    }
    for (const Event& event : walker.events) pending.erase(event.cell);
    if (!plainStore) continue;
    const Operand& target = statement.call->operands[0];
    auto earlier = pending.find(target.cell);
    if (earlier != pending.end()) {
      flow.warnings.push_back({earlier->second, "the value stored in " + flow.Shown(target.cell) +
                                                    " here is replaced on line " +
                                                    std::to_string(target.line) +
                                                    " before anything reads it"});
    }
    pending[target.cell] = target.line;
  }
}

// Names the module reads once, when it takes the script into use after running init, by kind.
bool ReadAfterInit(ScriptKind kind, const std::string& name) {
  static const std::map<ScriptKind, std::vector<std::string>> kFlags = {
      {ScriptKind::Move, {"UsePolar", "UseAspect", "RequireRadius", "RequireTheta"}},
      {ScriptKind::Color, {"UseHSV", "UseTIME", "RelativeTime"}},
      {ScriptKind::Waveform, {"Paths", "Steps", "UseAspect", "RelativeTime", "UseBlendType"}},
      {ScriptKind::Particle, {"NumParticles", "UseAspect", "RelativeTime", "UseBlendType"}},
  };
  for (const std::string& flag : kFlags.at(kind)) {
    if (SameName(flag, name)) return true;
  }
  if (kind != ScriptKind::Waveform) return false;
  for (int path = 0; path < kMaxWavePaths; ++path) {
    for (const char* stem : {"Loop", "NoLines"}) {
      if (SameName(stem + std::to_string(path), name)) return true;
    }
  }
  return false;
}

void FlagsOutsideInit(Flow& flow, const std::vector<Event>& events) {
  std::set<std::pair<const double*, int>> named;
  for (const Event& event : events) {
    if (event.touch == Touch::Read || flow.ranks[event.block] == 0) continue;
    if (!ReadAfterInit(flow.kind->kind, flow.cellNames[event.cell])) continue;
    if (!named.insert({event.cell, event.block}).second) continue;
    flow.warnings.push_back(
        {event.line,
         flow.Shown(event.cell) + " is set in '" + flow.script->blockNames[event.block] +
             "', but the module reads it only once, after 'init', when it takes the script into use: set it in 'init'"});
  }
}

// Palette entries are $value = entry / 256, 0 to 255/256: "(== $value 0)" picks the first entry
// (the once-a-frame idiom of a palette); a comparison with any other value that no entry has is
// never true.
void ValueComparisons(Flow& flow, const CallNode* node) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    if (node->operands[i].tag == OperandTag::Call) ValueComparisons(flow, node->operands[i].call);
  }
  if (!Named(node, "==") || node->operandCount != 2) return;
  for (int side = 0; side < 2; ++side) {
    const Operand& variable = node->operands[side];
    const Operand& number = node->operands[1 - side];
    if (variable.tag != OperandTag::Variable || number.tag != OperandTag::Number) continue;
    if (!SameName(flow.cellNames[variable.cell], "Value")) continue;
    const double entry = number.number * 256;
    if (entry >= 0 && entry <= 255 && entry == std::floor(entry)) continue;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", number.number);
    flow.warnings.push_back(
        {variable.line,
         std::string("'$value' is never ") + shown +
             ": it runs from 0 to 255/256 in steps of 1/256, so this is never true; (== $value 0) is the first entry"});
  }
}

}  // namespace

std::vector<CheckWarning> FlowWarnings(const Script* script, const CheckKind* kind,
                                       const KindNames* names) {
  Flow flow{script, kind, names, CellNames(script), {}, {}};
  for (int32_t i = 0; i < script->blockCount; ++i) {
    flow.ranks.push_back(RankOf(script->blockNames[i], kind, names));
  }
  const std::vector<Event> events = EvaluationOrder(flow);
  ReadsBeforeStores(flow, events);
  for (int32_t i = 0; i < script->blockCount; ++i) {
    if (flow.ranks[i] >= 0) StoresOverwritten(flow, i);
  }
  if (kind != nullptr) FlagsOutsideInit(flow, events);
  if (kind != nullptr && kind->kind == ScriptKind::Color) {
    for (int32_t i = 0; i < script->blockCount; ++i) ValueComparisons(flow, script->blockCalls[i]);
  }
  return flow.warnings;
}
