// rembic-grammar: writes the editor grammar for Rembic from its template, filling in the names
// that the module itself defines, so that the grammar cannot drift from the module: the built-in
// functions from the built-in table, and the variables and blocks that the kinds' bindings look
// up. Used by the build; usage: rembic-grammar TEMPLATE [KIND] > GRAMMAR. Without KIND the grammar
// knows the names of every kind (scope source.rembic); with move, color, waveform or particle it
// knows that kind's alone (scope source.rembic.move and so on), so that a variable or block of
// another kind stands out where it does nothing.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/rembic/check_kinds.h"
#include "script/builtins.h"

namespace {

// A name as a regular expression that matches it literally, then as JSON text.
std::string RegexLiteral(const std::string& name) {
  std::string literal;
  for (char c : name) {
    if (std::string("\\^$.|?*+()[]{}/-").find(c) != std::string::npos) literal += '\\';
    literal += c;
  }
  return literal;
}

std::string JsonText(const std::string& text) {
  std::string json;
  for (char c : text) {
    if (c == '\\' || c == '"') json += '\\';
    json += c;
  }
  return json;
}

// The names as one alternation, longest first, each once without regard to case.
std::string Alternation(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  NameSet seen;
  std::string alternation;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) continue;
    if (!alternation.empty()) alternation += '|';
    alternation += RegexLiteral(name);
  }
  return JsonText(alternation);
}

std::vector<std::string> BuiltinNames() {
  std::vector<std::string> names;
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) names.push_back(entry->name);
  return names;
}

void Replace(std::string& text, const std::string& placeholder, const std::string& value) {
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// The kinds a grammar is for: every kind, or the one named.
std::vector<CheckKind> KindsNamed(const char* noun) {
  std::vector<CheckKind> kinds;
  for (const CheckKind& kind : AllCheckKinds()) {
    if (noun == nullptr || std::string(noun) == kind.noun) kinds.push_back(kind);
  }
  return kinds;
}

void FillIn(std::string& grammar, const std::vector<CheckKind>& kinds, const char* noun) {
  std::vector<std::string> variables, blocks;
  std::string fileTypes;
  for (const CheckKind& kind : kinds) {
    const KindNames names = LearnKindNames(kind);
    variables.insert(variables.end(), names.variables.begin(), names.variables.end());
    blocks.insert(blocks.end(), names.blockOrder.begin(), names.blockOrder.end());
    fileTypes += std::string(fileTypes.empty() ? "" : ", ") + "\"" + (kind.extension + 1) + "\"";
  }
  const std::string suffix = noun != nullptr ? std::string(".") + noun : std::string();
  Replace(grammar, "@NAME@",
          noun != nullptr ? std::string("Rembic (") + noun + " script)" : "Rembic");
  Replace(grammar, "@SCOPE@", "source.rembic" + suffix);
  Replace(grammar, "@FILETYPES@", fileTypes);
  Replace(grammar, "@WHOSE@",
          noun != nullptr ? std::string("in a ") + noun + " script" : "in some kind of script");
  Replace(grammar, "@BUILTINS@", Alternation(BuiltinNames()));
  Replace(grammar, "@VARIABLES@", Alternation(variables));
  Replace(grammar, "@BLOCKS@", Alternation(blocks));
}

}  // namespace

int main(int argc, char** argv) {
  const char* noun = argc == 3 ? argv[2] : nullptr;
  const std::vector<CheckKind> kinds = KindsNamed(noun);
  if ((argc != 2 && argc != 3) || kinds.empty()) {
    std::fprintf(stderr,
                 "usage: rembic-grammar TEMPLATE [move|color|waveform|particle] > GRAMMAR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rembic-grammar: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string grammar = text.str();
  FillIn(grammar, kinds, noun);
  std::fwrite(grammar.data(), 1, grammar.size(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
