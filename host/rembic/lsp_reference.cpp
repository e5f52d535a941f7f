/*
 * Turns two embedded Markdown documents into lookup tables for built-ins and variables. The first
 * lookup makes TheReference parse both; later ones just search the finished maps, whose keys are
 * in lower case. Parsing goes line by line and relies on exact section headings, on table rows
 * that open with a name in backticks and on the fences around examples, so a change to the
 * documents' layout can empty the help without any error.
 */
#include "host/rembic/lsp_reference.h"

#include <cctype>
#include <map>
#include <sstream>

// The documents as the build embedded them (cmake/embed_text.cmake).
extern const char* const kRembicReference;
extern const char* const kScriptsGuide;

namespace {

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Past this check some character is neither a space nor a tab, so the search from the end cannot
  // fail.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The cells of a table row, split at the "|" that are not written "\|".
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts at 1 to skip the bar that opens the row. A cell is stored when its closing bar is met,
  // so text after the last bar is dropped. "| `a\|b` | 2 |" gives "`a|b`" and "2".
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The texts between backticks in a cell.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> names;
  // Each round resumes after the closing backtick: "`$SrcX`, `$SrcY`" gives "$SrcX" and "$SrcY". A
  // backtick without a partner ends the search.
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    names.push_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return names;
}

struct Reference {
  std::map<std::string, BuiltinHelp> builtins;  // by lower-case name
  // Keeps the names as written and in document order, both of which the map's sorted lower-case
  // keys lose.
  std::vector<std::string> order;
  std::map<std::pair<int, std::string>, VariableHelp> variables;  // (kind or -1, lower name)
};

// The first example line of the subsection that calls name, one that starts with the call first.
std::string ExampleFor(const std::string& name, const std::vector<std::string>& examples) {
  // The bracket is part of the search text, so the name counts only where it is called, not where
  // it is an operand.
  const std::string call = "(" + Lower(name);
  std::string inside;
  for (const std::string& line : examples) {
    const std::string lower = Lower(line);
    for (size_t at = lower.find(call); at != std::string::npos; at = lower.find(call, at + 1)) {
      const size_t after = at + call.size();
      // The name must end here: for "set", "(set $v 1)" matches but "(setup 1)" is passed over and
      // the search goes on along the line.
      if (after < lower.size() && lower[after] != ' ' && lower[after] != ')') continue;
      if (at == 0) return line;
      // Remembers the first line with a nested call, but keeps looking for one that begins with
      // it.
      if (inside.empty()) inside = line;
    }
  }
  return inside;
}

void AddSubsection(Reference& reference, const std::vector<std::vector<std::string>>& rows,
                   const std::vector<std::string>& examples) {
  // Each row needs at least three cells, which ReadBuiltins checks before it stores one. With no
  // rows nothing happens, as at the section's first subsection heading.
  for (const std::vector<std::string>& cells : rows) {
    for (const std::string& name : Quoted(cells[0])) {
      // A row that names several built-ins gives each the same operands and result but its own
      // example. A name met again replaces the earlier entry.
      reference.builtins[Lower(name)] = {cells[1], cells[2], ExampleFor(name, examples)};
      reference.order.push_back(name);
    }
  }
}

// The built-in tables of the reference's "Built-in functions", with each subsection's examples.
void ReadBuiltins(Reference& reference) {
  // Rows are held back until their subsection ends, because the examples that go with them may
  // stand below the table.
  bool inSection = false, inExample = false;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> examples;
  for (const std::string& line : Lines(kRembicReference)) {
    // A "### " heading does not match this prefix, so subsections leave the flag as it is, while
    // the next "## " heading switches it off.
    if (line.rfind("## ", 0) == 0) inSection = line == "## Built-in functions";
    if (!inSection) continue;
    if (line.rfind("### ", 0) == 0) {
      AddSubsection(reference, rows, examples);
      rows.clear();
      examples.clear();
    } else if (line.rfind("```", 0) == 0) {
      // A fence that mentions "rembic eval" opens an example and the next fence closes it. Around
      // other code the flag stays false at both fences, so that code is not collected.
      inExample = !inExample && line.find("rembic eval") != std::string::npos;
    } else if (inExample) {
      examples.push_back(Trim(line));
    } else if (line.rfind("| `", 0) == 0) {
      const std::vector<std::string> cells = Cells(line);
      if (cells.size() >= 3) rows.push_back(cells);
    }
  }
  // No heading follows the last subsection to trigger this, so it is added here.
  AddSubsection(reference, rows, examples);
}

// The kind a section of the guide describes, -1 for what every kind shares, -2 for another.
int SectionKind(const std::string& heading) {
  static const std::pair<const char*, ScriptKind> kSections[] = {
      {"## Move scripts", ScriptKind::Move},
      {"## Color scripts", ScriptKind::Color},
      {"## Waveform scripts", ScriptKind::Waveform},
      {"## Particle scripts", ScriptKind::Particle},
  };
  // Headings must match to the letter; one that differs gives -2, and ReadVariables then skips its
  // tables.
  for (const auto& [title, kind] : kSections) {
    if (heading == title) return static_cast<int>(kind);
  }
  return heading == "## What every kind shares" ? -1 : -2;
}

void ReadVariables(Reference& reference) {
  int section = -2;
  for (const std::string& line : Lines(kScriptsGuide)) {
    if (line.rfind("## ", 0) == 0) section = SectionKind(line);
    if (section == -2 || line.rfind("| `$", 0) != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() < 3) continue;
    for (const std::string& name : Quoted(cells[0])) {
      // Other text in backticks in the first cell is no variable name and gets no entry.
      if (name.size() < 2 || name[0] != '$') continue;
      reference.variables[{section, Lower(name.substr(1))}] = {cells[0], cells[1], cells[2]};
    }
  }
}

const Reference& TheReference() {
  // Built on the first call and kept until the program ends, so references into it stay valid. The
  // language makes this first initialization run once even with several threads.
  static const Reference reference = [] {
    Reference read;
    ReadBuiltins(read);
    ReadVariables(read);
    return read;
  }();
  return reference;
}

}  // namespace

// The caller's struct is written only when an entry is found.
bool FindBuiltinHelp(const std::string& name, BuiltinHelp* help) {
  const auto& builtins = TheReference().builtins;
  const auto found = builtins.find(Lower(name));
  if (found == builtins.end()) return false;
  *help = found->second;
  return true;
}

bool FindVariableHelp(ScriptKind kind, const std::string& name, VariableHelp* help) {
  const auto& variables = TheReference().variables;
  std::string key = Lower(name);
  size_t digits = key.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(key[digits - 1]))) --digits;
  // Trailing digits are replaced by a single 0: "X14" becomes the key "x14" and the fallback "x0".
  // Without trailing digits the two are equal and the second round merely repeats the first.
  const std::string firstPath = digits < key.size() ? key.substr(0, digits) + "0" : key;
  // The exact name is tried before the fallback, and for each the kind's own table before the
  // shared one. "X14" thus looks up "x14" in both tables, then "x0" in both.
  for (const std::string& candidate : {key, firstPath}) {
    for (int section : {static_cast<int>(kind), -1}) {
      const auto found = variables.find({section, candidate});
      if (found == variables.end()) continue;
      *help = found->second;
      return true;
    }
  }
  return false;
}

std::vector<std::string> DocumentedBuiltins() { return TheReference().order; }
