// The language server's answers about a document: hover, completion, definition and symbols.
#include <nlohmann/json.hpp>
#include <string>

#include "host/rembic/check_file.h"
#include "host/rembic/check_kinds.h"
#include "host/rembic/lsp_answers.h"
#include "host/rembic/lsp_document.h"
#include "host/rembic/lsp_reference.h"
#include "script/builtins.h"

using Json = nlohmann::json;

namespace {

// The protocol's kinds of completion item and of symbol.
constexpr int kFunctionItem = 3;
// These numbers go to the client as they stand, so they must keep matching the protocol's
// enumerations. Completion items and symbols are numbered separately, which is why a function is 3
// above and 12 below.
constexpr int kVariableItem = 6;
constexpr int kModuleItem = 9;
constexpr int kKeywordItem = 14;
constexpr int kFunctionSymbol = 12;

// An undocumented name gives an empty string, which HoverAnswer turns into a null result. The
// operand count is text from the reference's table, so just the exact cell "1" gets the singular;
// "2 or more" reads "2 or more operands".
std::string BuiltinText(const std::string& name) {
  BuiltinHelp help;
  if (!FindBuiltinHelp(name, &help)) return std::string();
  std::string text = "**`" + name + "`** (built-in): " + help.operands + " operand" +
                     (help.operands == "1" ? "" : "s") + "\n\n" + help.yields;
  if (!help.example.empty()) text += "\n\n```rembic\n" + help.example + "\n```";
  return text;
}

std::string VariableText(const CheckKind* kind, const DocumentText& document,
                         const std::string& word) {
  // A variable documented for the kind wins over the script's own stores. The word arrives with
  // its "$" and at least one more character, which HoverAnswer has checked, so substr(1) yields
  // the bare name that FindVariableHelp expects.
  VariableHelp help;
  if (kind != nullptr && FindVariableHelp(kind->kind, word.substr(1), &help)) {
    return help.names + " (" + kind->noun + " script): " + help.direction + "\n\n" + help.meaning;
  }
  const SourceWord* store = document.FirstStore(word);
  if (store == nullptr) return "`" + word + "`: the script never sets it, so it reads 0";
  return "`" + word + "`: the script's own, first set on line " + std::to_string(store->line);
}

// An edit distance of 0 serves as the test for equal names. Names the kind does not list are
// answered before the choice below, whose last branch describes whatever is neither the main block
// nor "init" as run once a frame.
std::string BlockText(const CheckKind* kind, const std::string& name) {
  if (kind == nullptr) return "block `" + name + "`";
  const KindNames& names = NamesOf(*kind);
  if (names.blocks.count(name) == 0)
    return "block `" + name + "`: the module never runs it in a " + std::string(kind->noun) +
           " script";
  const bool main = EditDistance(name, kind->mainBlock) == 0;
  return "block `" + name + "`: " +
         (main ? std::string("the block the module runs for each ") +
                     (kind->kind == ScriptKind::Move       ? "pixel"
                      : kind->kind == ScriptKind::Color    ? "palette entry"
                      : kind->kind == ScriptKind::Waveform ? "step"
                                                           : "particle")
          : EditDistance(name, "init") == 0
              ? "run once, first, each time the module takes the script into use; flags are read after it"
              : "run once a frame, before the main block");
}

// With no detail the key is left out of the item instead of being sent as an empty string.
Json Item(const std::string& label, int kind, const std::string& detail) {
  Json item = {{"label", label}, {"kind", kind}};
  if (!detail.empty()) item["detail"] = detail;
  return item;
}

}  // namespace

// Nothing is converted here: a TextSpan already holds lines from 0 and UTF-16 columns, which is
// what the protocol wants.
Json JsonSpan(const TextSpan& span) {
  return {{"start", {{"line", span.start.line}, {"character", span.start.character}}},
          {"end", {{"line", span.end.line}, {"character", span.end.character}}}};
}

Json HoverAnswer(const std::string& uri, const std::string& text, TextSpot spot) {
  // The words found below are pointers into this object, so it has to live until the answer is
  // built.
  const DocumentText document(text);
  const SourceWord* word = document.WordAt(spot);
  if (word == nullptr) return nullptr;
  const CheckKind* kind = KindOfPath(uri);
  std::string help;
  // The word's role picks the source of the help, and the "$" test comes last, for words that are
  // neither calls, keywords nor block names.
  if (word->role == WordRole::CallName || word->role == WordRole::Keyword) {
    help = BuiltinText(word->text);
  } else if (word->role == WordRole::BlockName) {
    help = BlockText(kind, word->text);
  } else if (word->text.size() > 1 && word->text[0] == '$') {
    help = VariableText(kind, document, word->text);
  }
  // Help is empty for an undocumented built-in and for words such as plain numbers; both give the
  // null that stands for no hover.
  if (help.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", help}}},
          {"range", JsonSpan(document.SpanOf(*word))}};
}

// The cursor's position plays no part: the whole list goes out, and isIncomplete false tells the
// client that it may filter the list itself as the user types.
Json CompletionAnswer(const std::string& uri, const std::string& text) {
  Json items = Json::array();
  // The table ends at an entry whose id is 0, so the loop needs no count.
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    BuiltinHelp help;
    const bool documented = FindBuiltinHelp(entry->name, &help);
    // Offered as scripts write them, in lower case.
    std::string name = entry->name;
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    items.push_back(Item(name, kFunctionItem, documented ? help.yields : ""));
  }
  // Holds the "$" names already listed for the kind, so that a module variable the script also
  // uses does not appear a second time as the script's own.
  NameSet offered;
  if (const CheckKind* kind = KindOfPath(uri)) {
    const KindNames& names = NamesOf(*kind);
    for (const std::string& name : names.variables) {
      VariableHelp help;
      const bool documented = FindVariableHelp(kind->kind, name, &help);
      items.push_back(Item("$" + name, kVariableItem, documented ? help.direction : ""));
      offered.insert("$" + name);
    }
    // Blocks are offered from the ordered list rather than from the lookup set that BlockText
    // consults.
    for (const std::string& block : names.blockOrder)
      items.push_back(Item(block, kKeywordItem, "block"));
  }
  const DocumentText document(text);
  for (const std::string& name : document.OwnNames(false)) {
    if (offered.insert(name).second) items.push_back(Item(name, kVariableItem, "the script's own"));
  }
  // Arrays are not checked against the names offered before, so an array that shares its name with
  // a variable still gets an item of its own.
  for (const std::string& name : document.OwnNames(true)) {
    items.push_back(Item(name, kModuleItem, "the script's own array"));
  }
  return {{"isIncomplete", false}, {"items", items}};
}

Json DefinitionAnswer(const std::string& uri, const std::string& text, TextSpot spot) {
  const DocumentText document(text);
  const SourceWord* word = document.WordAt(spot);
  // A definition exists just for "$" names with something after the "$"; calls, blocks and numbers
  // give null.
  if (word == nullptr || word->text.size() < 2 || word->text[0] != '$') return nullptr;
  const SourceWord* store = document.FirstStore(word->text);
  // A variable that the script reads but does not store into, such as an input set by the module,
  // has no place to jump to.
  if (store == nullptr) return nullptr;
  return {{"uri", uri}, {"range", JsonSpan(document.SpanOf(*store))}};
}

Json SymbolsAnswer(const std::string& text) {
  Json symbols = Json::array();
  // Blocks returns its vector by value and each entry owns its name, so the loop does not depend
  // on the temporary DocumentText.
  for (const BlockSpan& block : DocumentText(text).Blocks()) {
    // The protocol requires selectionRange to lie inside range; it does, because the block's name
    // comes after the "(" where the whole span starts.
    symbols.push_back({{"name", block.name},
                       {"kind", kFunctionSymbol},
                       {"range", JsonSpan(block.whole)},
                       {"selectionRange", JsonSpan(block.name_)}});
  }
  return symbols;
}
