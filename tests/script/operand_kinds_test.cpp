// Every built-in must give the same result whatever kind of operand delivers a value: a number, a
// variable, a call, a sum, difference or product that the handler computes in place, a product of
// a variable and a call that the handler finishes itself, or an array element. The
// compiler picks a different handler for each of these, so this runs every entry of the table
// with every mix of kinds for its first two operands and compares the results, the stores into
// its targets and the errors it reports, bit for bit; each mix runs once with the handler the
// compiler chose and once with the entry's general handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/random.h"
#include "script/builtins.h"
#include "script/evaluator.h"
#include "tests/script/script_test_support.h"

namespace {

enum class Kind {
  Number,
  Variable,
  Call,
  Sum,
  SumOfNumbers,
  Difference,
  Product,
  ScaledCall,
  Element,
  ElementByCall
};
constexpr Kind kValueKinds[] = {
    Kind::Number,     Kind::Variable, Kind::Call,       Kind::Sum,     Kind::SumOfNumbers,
    Kind::Difference, Kind::Product,  Kind::ScaledCall, Kind::Element, Kind::ElementByCall};
constexpr Kind kTargetKinds[] = {Kind::Variable, Kind::Element, Kind::ElementByCall};

// Operand values that give every built-in something to do; a few entries need their own. Each is
// exact when doubled or when 1 is added, as the kinds computed in place need.
struct Values {
  const char* name;
  std::vector<double> operands;
};
const std::vector<double> kDefaultValues = {0.75, 2.5, -1.25, 3.5, 0.5, 1.5};
const Values kOwnValues[] = {
    {"WHILE", {0, 1}},       {"LOOP", {0, 1, 3, 2.5}},   {"CASE", {2.5, 2.5, 0.5}},
    {"%", {7.5, 2.5}},       {"MOD", {-7.5, 2.5}},       {"%=", {0, 2.5}},
    {"&", {6, 3, 5}},        {"|", {6, 3, 5}},           {"<<", {5, 2}},
    {">>", {-40, 3}},        {"POW", {2.5, 3}},          {"RND", {2, 5}},
    {"WRAP", {7.5, 0, 2.5}}, {"CLAMP", {7.5, 0, 2.5}},   {"==", {2.5, 2.5}},
    {"LSPECT", {0.5}},       {"3DSETUP", {0.5, 1, 1.5}}, {"/", {0.75, -2.5}},
};

const std::vector<double>& ValuesOf(const Builtin& entry) {
  for (const Values& own : kOwnValues) {
    if (std::strcmp(own.name, entry.name) == 0) return own.operands;
  }
  return kDefaultValues;
}

// Operands the built-in stores into.
bool IsTarget(const Builtin& entry, int position) {
  static const char* const kFirst[] = {"SET", "=", "+=", "-=", "/=", "*=", "%=", "LOOP"};
  for (const char* name : kFirst) {
    if (std::strcmp(name, entry.name) == 0) return position == 0;
  }
  if (std::strcmp(entry.name, "POLAR") == 0 || std::strcmp(entry.name, "CART") == 0)
    return position < 2;
  if (std::strcmp(entry.name, "3DROTATE") == 0) return position < 3;
  return false;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The source of operand i as the kind asks, and what the "setup" block must do for it.
std::string Operand(Kind kind, int i, double value, std::string* setup) {
  const std::string n = std::to_string(i);
  switch (kind) {
    case Kind::Number:
      return Number(value);
    case Kind::Variable:
      *setup += " (set $v" + n + " " + Number(value) + ")";
      return "$v" + n;
    case Kind::Call:
      return "(block " + Number(value) + ")";
    case Kind::Sum:
      return "(+ $zero " + Number(value) + ")";
    case Kind::SumOfNumbers:
      return "(+ " + Number(value) + " 0)";
    case Kind::Difference:
      return "(- " + Number(value + 1) + " $one)";
    case Kind::Product:
      *setup += " (set $p" + n + " " + Number(2 * value) + ")";
      return "(* $half $p" + n + ")";
    case Kind::ScaledCall:
      return "(* $half (block " + Number(2 * value) + "))";
    case Kind::Element:
      *setup += " (set [$e " + n + "] " + Number(value) + ")";
      return "[$e " + n + "]";
    case Kind::ElementByCall:
      *setup += " (set [$e " + n + "] " + Number(value) + ")";
      return "[$e (- " + n + " $zero)]";
  }
  return "";
}

struct Outcome {
  double value;
  std::vector<double> stored;  // the targets' values afterwards
  std::vector<std::string> errors;
};

void IgnoreEcho(const char*, void*) {}

enum class Handlers { Chosen, General };

// Compiles "(setup ...)(declare run (NAME operands))", runs setup, then run once: the call with the
// handler the compiler chose for it, or with its entry's general one.
Outcome RunCall(const Builtin& entry, const std::vector<Kind>& kinds, Handlers handlers) {
  const std::vector<double>& values = ValuesOf(entry);
  std::string setup = "(set $zero 0) (set $one 1) (set $half 0.5)";
  std::string call = std::string("(") + entry.name;
  std::vector<std::string> targets;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const double value = IsTarget(entry, static_cast<int>(i)) ? 0.25 * static_cast<double>(i + 1)
                                                              : values[i % values.size()];
    const std::string operand = Operand(kinds[i], static_cast<int>(i), value, &setup);
    if (IsTarget(entry, static_cast<int>(i))) targets.push_back(operand);
    call += " " + operand;
  }
  call += ")";
  std::string source = "(declare setup " + setup + ")\n(declare run " + call + ")\n";
  for (size_t i = 0; i < targets.size(); ++i) {
    source += "(declare target" + std::to_string(i) + " " + targets[i] + ")\n";
  }
  ScriptErrorLog log;
  Outcome outcome{0, {}, {}};
  Script* script = CompileText(source);
  if (script == nullptr) {
    ADD_FAILURE() << "does not compile: " << call;
    return outcome;
  }
  RunBlock(script, "setup");
  SeedRandom(7);
  CallNode* run = FindBlock(script, "run");
  CallNode* tested = run->operands[0].call;
  if (handlers == Handlers::General) tested->handler = tested->builtin->handler;
  outcome.value = EvaluateCall(script, run);
  for (size_t i = 0; i < targets.size(); ++i) {
    outcome.stored.push_back(
        EvaluateCall(script, FindBlock(script, ("target" + std::to_string(i)).c_str())));
  }
  outcome.errors = log.RuntimeReasons();
  FreeScript(script);
  return outcome;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Describe(const std::vector<Kind>& kinds) {
  static const char* const kNames[] = {"number",         "variable",       "call",    "sum",
                                       "sum of numbers", "difference",     "product", "scaled call",
                                       "element",        "element by call"};
  std::string text;
  for (Kind kind : kinds)
    text += std::string(text.empty() ? "" : ", ") + kNames[static_cast<int>(kind)];
  return text;
}

void ExpectSameOutcome(const Builtin& entry, const std::vector<Kind>& kinds, Handlers handlers,
                       const Outcome& reference) {
  const Outcome outcome = RunCall(entry, kinds, handlers);
  const std::string where = std::string(entry.name) + " with " + Describe(kinds) +
                            (handlers == Handlers::General ? " (general handler)" : "");
  EXPECT_TRUE(SameBits(outcome.value, reference.value))
      << where << ": " << outcome.value << " instead of " << reference.value;
  ASSERT_EQ(outcome.stored.size(), reference.stored.size()) << where;
  for (size_t i = 0; i < outcome.stored.size(); ++i) {
    EXPECT_TRUE(SameBits(outcome.stored[i], reference.stored[i])) << where << ": target " << i;
  }
  EXPECT_EQ(outcome.errors, reference.errors) << where;
}

// The operand counts worth running: the minimum (at least one), one more, and three.
std::vector<int> OperandCounts(const Builtin& entry) {
  std::vector<int> counts;
  const int least = entry.minOperands > 0 ? entry.minOperands : 1;
  for (int n : {least, least + 1, 3}) {
    const bool fresh = counts.empty() || n > counts.back();
    if (fresh && n >= least && n <= entry.maxOperands) counts.push_back(n);
  }
  return counts;
}

TEST(OperandKinds, EveryBuiltinGivesTheSameResultForEveryKindOfOperand) {
  PlatformSetEchoHandler(IgnoreEcho, nullptr);
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    for (int count : OperandCounts(*entry)) {
      std::vector<Kind> kinds(static_cast<size_t>(count), Kind::Number);
      for (int i = 0; i < count; ++i) {
        if (IsTarget(*entry, i)) kinds[static_cast<size_t>(i)] = Kind::Variable;
      }
      const Outcome reference = RunCall(*entry, kinds, Handlers::Chosen);
      // Every mix of kinds for the first two operands, the rest as in the reference.
      const int varied = count < 2 ? count : 2;
      std::vector<std::vector<Kind>> choices;
      for (int i = 0; i < varied; ++i) {
        if (IsTarget(*entry, i)) {
          choices.emplace_back(std::begin(kTargetKinds), std::end(kTargetKinds));
        } else {
          choices.emplace_back(std::begin(kValueKinds), std::end(kValueKinds));
        }
      }
      const size_t first = choices[0].size();
      const size_t second = varied == 2 ? choices[1].size() : 1;
      for (size_t a = 0; a < first; ++a) {
        for (size_t b = 0; b < second; ++b) {
          std::vector<Kind> mix = kinds;
          mix[0] = choices[0][a];
          if (varied == 2) mix[1] = choices[1][b];
          for (Handlers h : {Handlers::Chosen, Handlers::General})
            ExpectSameOutcome(*entry, mix, h, reference);
        }
      }
      // Every operand of one kind.
      for (Kind kind : kValueKinds) {
        std::vector<Kind> same = kinds;
        for (int i = 0; i < count; ++i) {
          if (!IsTarget(*entry, i)) same[static_cast<size_t>(i)] = kind;
        }
        for (Handlers h : {Handlers::Chosen, Handlers::General})
          ExpectSameOutcome(*entry, same, h, reference);
      }
    }
  }
  PlatformSetEchoHandler(nullptr, nullptr);
}

}  // namespace
