/*
 * Walks the compiled calls of a script and reports names and blocks that have no effect or no
 * source. WalkCall and WalkOperand call each other down the call tree and gather in Uses where
 * each variable and array is read and stored; NameUses then adds the spellings from the symbol
 * table. The Check functions read the finished Uses, so walking and naming must both come before
 * them. FindWarnings runs these steps, adds the flow warnings and sorts everything by line.
 */
#include "host/rembic/check_warnings.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "host/rembic/check_flow.h"
#include "layers/waveform/waveform_script.h"
#include "script/builtins.h"

namespace {

// How many leading operands of a built-in are the cells it stores into. Compound assignments
// read their target too, but a value only ever added to is still never used.
struct TargetRule {
  const char* name;
  int targets;
  bool forcedByArity;  // the call needs every target even when the script uses only some
};
// The names are compared with the built-in table's own spelling, so however the script writes a
// call makes no difference here.
const TargetRule kTargetRules[] = {
    {"SET", 1, false},  {"=", 1, false},   {"+=", 1, false},      {"-=", 1, false},
    {"*=", 1, false},   {"/=", 1, false},  {"%=", 1, false},      {"LOOP", 1, true},
    {"POLAR", 2, true}, {"CART", 2, true}, {"3DROTATE", 3, true},
};

const TargetRule* TargetsOf(const Builtin* entry) {
  if (entry == nullptr) return nullptr;
  for (const TargetRule& rule : kTargetRules) {
    if (std::strcmp(rule.name, entry->name) == 0) return &rule;
  }
  return nullptr;
}

// What the script does with one name: the first line it reads it and the first line it sets it.
struct Use {
  std::string name;
  int firstRead = 0;
  int firstSet = 0;
  // Stays true once any free store is seen, so a variable that is both a LOOP target and set by
  // SET can still be reported as never read.
  bool setByChoice = false;  // set somewhere other than a target the call's arity forces
};

// Keyed by address, so all uses of one cell or array meet in one entry whatever their spelling.
// The maps' order follows the addresses and not the script, which is one reason for the sort at
// the end of FindWarnings.
struct Uses {
  std::map<const double*, Use> variables;
  std::map<const NumArray*, Use> arrays;
  std::vector<CheckWarning> badTargets;
};

void NoteLine(int& first, int line) {
  // Keeps the lowest line, so the order in which the walk meets the uses does not matter.
  if (first == 0 || line < first) first = line;
}

void WalkCall(const CallNode* node, Uses& uses);

void WalkOperand(const Operand& operand, bool target, bool byChoice, const char* caller,
                 Uses& uses) {
  switch (operand.tag) {
    case OperandTag::Variable: {
      Use& use = uses.variables[operand.cell];
      // A target counts as a store alone, even for "+=": a script that only has "(+= $x 1)" leaves
      // firstRead at 0 and gets the never-read warning.
      NoteLine(target ? use.firstSet : use.firstRead, operand.line);
      if (target && byChoice) use.setByChoice = true;
      return;
    }
    case OperandTag::ArrayElement: {
      Use& use = uses.arrays[operand.element->array];
      NoteLine(target ? use.firstSet : use.firstRead, operand.line);
      if (target && byChoice) use.setByChoice = true;
      // The index is read even when the element is stored into, so a store to an element at $i
      // counts as a read of $i.
      WalkOperand(*operand.element->index, false, false, caller, uses);
      return;
    }
    case OperandTag::Number:
    case OperandTag::Call:
      if (target) {
        const char* what = operand.tag == OperandTag::Number ? "a number" : "an expression";
        uses.badTargets.push_back(
            {operand.line, std::string("the target of '") + caller + "' is " + what +
                               ", not a variable or an array element: nothing is stored there "
                               "(\"Invalid LValue\" when it runs)"});
      }
      // The call is walked even when it stands wrongly as a target, so that the variables inside
      // it are still counted.
      if (operand.tag == OperandTag::Call) WalkCall(operand.call, uses);
      return;
  }
}

void WalkCall(const CallNode* node, Uses& uses) {
  const TargetRule* rule = TargetsOf(node->builtin);
  // The "?" reaches no message: a name is shown only for a target, and a target needs a rule,
  // which needs a built-in.
  const char* name = node->builtin != nullptr ? node->builtin->name : "?";
  for (int32_t i = 0; i < node->operandCount; ++i) {
    // Only the leading operands are targets. In a POLAR call the first two are stores and the rest
    // are reads.
    const bool target = rule != nullptr && i < rule->targets;
    WalkOperand(node->operands[i], target, rule != nullptr && !rule->forcedByArity, name, uses);
  }
}

// The spelling of each variable and array as the script first wrote it.
void NameUses(const Script* script, Uses& uses) {
  // Runs after the walk and uses find, not [], so symbols that no walked call uses add no empty
  // entries.
  for (const Symbol* symbol = script->symbols; symbol != nullptr; symbol = symbol->next) {
    if (symbol->kind == SymbolKind::Scalar) {
      auto found = uses.variables.find(symbol->cell);
      if (found != uses.variables.end()) found->second.name = symbol->name;
    } else {
      auto found = uses.arrays.find(symbol->array);
      if (found != uses.arrays.end()) found->second.name = symbol->name;
    }
  }
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

std::string KnownBlocks(const KindNames& names) {
  std::string list;
  for (size_t i = 0; i < names.blockOrder.size(); ++i) {
    // Joins the names as a sentence would: 'a', 'b' and 'c'.
    if (i > 0) list += i + 1 == names.blockOrder.size() ? " and " : ", ";
    list += Quoted(names.blockOrder[i]);
  }
  return list;
}

void CheckBlocks(const Script* script, const CheckKind& kind, const KindNames& names,
                 std::vector<CheckWarning>& warnings) {
  bool hasMain = false;
  bool mainMisspelt = false;
  for (int32_t i = 0; i < script->blockCount; ++i) {
    const std::string name = script->blockNames[i];
    if (names.blocks.count(name) != 0) {
      // An edit distance of 0 serves as the test for the same name, here and in the other checks.
      if (EditDistance(name, kind.mainBlock) == 0) hasMain = true;
      continue;
    }
    std::string message = Quoted(name) + " is never run in a " + kind.noun + " script";
    const std::string nearest = NearestName(name, names.blockOrder);
    if (!nearest.empty()) {
      message += "; did you mean " + Quoted(nearest) + "?";
      // Remembered so that a misspelt main block gives one warning and not a second one about a
      // missing block.
      if (EditDistance(nearest, kind.mainBlock) == 0) mainMisspelt = true;
    } else {
      message += " (the module runs " + KnownBlocks(names) + ")";
    }
    warnings.push_back({script->blockLines[i], message});
  }
  // A misspelt main block has been named already, with the name it lacks.
  if (!hasMain && !mainMisspelt) {
    warnings.push_back({1, "no " + Quoted(kind.mainBlock) + " block, so this " + kind.noun +
                               " script " + kind.withoutMainBlock});
  }
}

// Names a read of an unknown variable may have been meant as: the module's and the script's own.
std::vector<std::string> SuggestionsFor(const Uses& uses, const KindNames& names) {
  std::vector<std::string> candidates(names.variables.begin(), names.variables.end());
  for (const auto& [cell, use] : uses.variables) {
    // Names that are only read are left out; otherwise a misspelt read would find itself as its
    // own nearest name.
    if (use.firstSet != 0) candidates.push_back(use.name);
  }
  return candidates;
}

// A path variable of a path the module does not have: X15, Fade20 and the like.
bool BeyondLastPath(const std::string& name) {
  for (const char* stem : {"X", "Y", "Fade", "Loop", "NoLines"}) {
    const size_t length = std::strlen(stem);
    // The length test also makes sure that at least one character is left for the number.
    if (name.size() <= length || EditDistance(name.substr(0, length), stem) != 0) continue;
    const std::string digits = name.substr(length);
    // Six digits at most keep std::stoi within the range of int, where a longer number could make
    // it throw.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) continue;
    if (std::stoi(digits) >= kMaxWavePaths) return true;
  }
  return false;
}

void CheckVariables(const Uses& uses, const CheckKind& kind, const KindNames& names,
                    std::vector<CheckWarning>& warnings) {
  const std::vector<std::string> candidates = SuggestionsFor(uses, names);
  std::vector<std::string> readOrKnown(names.variables.begin(), names.variables.end());
  for (const auto& [cell, use] : uses.variables) {
    // The counterpart of SuggestionsFor for stores: a variable that is only set is not in this
    // list, so it cannot be suggested for itself.
    if (use.firstRead != 0) readOrKnown.push_back(use.name);
  }
  for (const auto& [cell, use] : uses.variables) {
    // The module may set or read its own variables, so a script that does only one of the two is
    // in order.
    if (names.variables.count(use.name) != 0) continue;
    const std::string shown = Quoted("$" + use.name);
    if (use.firstSet == 0) {
      std::string message = shown + " is read but never set, so it is always 0";
      const std::string nearest = NearestName(use.name, candidates);
      if (!nearest.empty()) {
        message += "; did you mean " + Quoted("$" + nearest) + "?";
      } else {
        message += std::string(" (the module sets no such variable in a ") + kind.noun + " script)";
      }
      // With no store noted, the entry must come from a read, so firstRead holds a real line.
      warnings.push_back({use.firstRead, message});
    } else if (use.firstRead == 0 && use.setByChoice) {
      // A misspelt flag or answer is a store that goes nowhere: name what it may have meant.
      std::string message =
          shown + " is set but never read, neither by the script nor by the module";
      const std::string nearest = NearestName(use.name, readOrKnown);
      // The path limit is tested before the nearest name, since another variable's name would be a
      // misleading hint for a path number that is too high.
      if (kind.kind == ScriptKind::Waveform && BeyondLastPath(use.name)) {
        message += ": a waveform script has paths 0 to " + std::to_string(kMaxWavePaths - 1);
      } else if (!nearest.empty()) {
        message += "; did you mean " + Quoted("$" + nearest) + "?";
      }
      warnings.push_back({use.firstSet, message});
    }
  }
}

// Needs no kind, because only the script's own reads and stores are compared. Elements are not
// told apart: one store anywhere in the array counts as writing it.
void CheckArrays(const Uses& uses, std::vector<CheckWarning>& warnings) {
  std::vector<std::string> written;
  for (const auto& [array, use] : uses.arrays) {
    if (use.firstSet != 0) written.push_back(use.name);
  }
  for (const auto& [array, use] : uses.arrays) {
    const std::string shown = "array " + Quoted("$" + use.name);
    if (use.firstSet == 0) {
      std::string message = shown + " is read but never written, so every element is 0";
      const std::string nearest = NearestName(use.name, written);
      if (!nearest.empty()) message += "; did you mean " + Quoted("$" + nearest) + "?";
      warnings.push_back({use.firstRead, message});
    } else if (use.firstRead == 0 && use.setByChoice) {
      warnings.push_back({use.firstSet, shown + " is written but never read"});
    }
  }
}

// Blocks are found by name, the first of a name winning, so a second block of a name never runs.
void CheckRepeatedBlocks(const Script* script, std::vector<CheckWarning>& warnings) {
  for (int32_t i = 1; i < script->blockCount; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      if (EditDistance(script->blockNames[i], script->blockNames[j]) != 0) continue;
      warnings.push_back({script->blockLines[i],
                          "a second " + Quoted(script->blockNames[i]) +
                              " block is never run: the first one, on line " +
                              std::to_string(script->blockLines[j]) + ", is the one found"});
      // Stops at the earliest match, so a third block of a name also points to the first one and
      // each repeat gets one warning.
      break;
    }
  }
}

}  // namespace

// Writes *compound on every call, so it must not be null. "+=" gives 1 and true, SET gives 1 and
// false, POLAR gives 2 and false, and a call without a rule gives 0 and false.
int StoredOperands(const CallNode* node, bool* compound) {
  const TargetRule* rule = TargetsOf(node->builtin);
  *compound = rule != nullptr && !rule->forcedByArity && std::strcmp(rule->name, "SET") != 0 &&
              std::strcmp(rule->name, "=") != 0;
  return rule != nullptr ? rule->targets : 0;
}

std::vector<CheckWarning> FindWarnings(const Script* script, const CheckKind* kind,
                                       const KindNames* names) {
  std::vector<CheckWarning> warnings;
  if (script->blockCount == 0) {
    warnings.push_back({1, "the script is empty: it declares no block"});
    return warnings;
  }
  Uses uses;
  // Every declared block is walked, including ones that are not run, so a read in such a block
  // still counts as a read.
  for (int32_t i = 0; i < script->blockCount; ++i) WalkCall(script->blockCalls[i], uses);
  NameUses(script, uses);
  // This assignment replaces the whole list, so it has to come before the checks that append to
  // it.
  warnings = uses.badTargets;
  CheckRepeatedBlocks(script, warnings);
  CheckArrays(uses, warnings);
  // Without a kind there is no telling which names the module provides, so these two checks would
  // report its variables and blocks wrongly.
  if (kind != nullptr && names != nullptr) {
    CheckBlocks(script, *kind, *names, warnings);
    CheckVariables(uses, *kind, *names, warnings);
  }
  for (CheckWarning& warning : FlowWarnings(script, kind, names)) warnings.push_back(warning);
  SortWarnings(warnings);
  return warnings;
}

NameSet NamesTheScriptSets(const Script* script) {
  Uses uses;
  for (int32_t i = 0; i < script->blockCount; ++i) WalkCall(script->blockCalls[i], uses);
  NameUses(script, uses);
  NameSet names;
  for (const auto& [cell, use] : uses.variables) {
    // Targets forced by a call's arity count here too, unlike in the never-read warning; arrays
    // are left out.
    if (use.firstSet != 0) names.insert(use.name);
  }
  return names;
}

void SortWarnings(std::vector<CheckWarning>& warnings) {
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const CheckWarning& a, const CheckWarning& b) { return a.line < b.line; });
}
