// The examples of the documents for script authors, docs/rembic.md and docs/scripts.md, run as
// written, so that a document cannot drift from what the module does. Every fenced block of the
// two documents is an example of one of these forms:
//   ```rembic eval        one expression (or several) per line, its value in a comment beside it:
//                         (wrap 7 0 5)   // 2
//                         (sin 1)        // 0.841471      (to as many decimals as written)
//                         (rnd 5 2)      // in [2, 5)
//                         (/ 1 0)        // 0, error: Divide by Zero (/)
//                         (echo 2.5)     // 2.5, prints: 2.500000
//                         (- 5)          // compile error: Not enough arguments to function '-'
//                         (should be 2)
//   ```rembic KIND [FILE]  a whole script of that kind (move, color, waveform, particle): rembic
//                         check --probe gives no warning, and alone in the module it visibly does
//                         its part, without runtime errors, as every shipped script must;
//   ```output             right after a script: what rembic check --probe prints for it instead
//                         (FILE names the script file), and the script is not rendered.
// A failure names the document and the line of the example.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layers/color/color_script.h"
#include "layers/move/move_map.h"
#include "layers/particle/particle_script.h"
#include "layers/waveform/waveform_script.h"
#include "module/module_state.h"
#include "script/builtins.h"
#include "script/reader.h"
#include "tests/shipped_scripts/library_scripts.h"
#include "tests/shipped_scripts/script_verdict.h"
#include "tests/shipped_scripts/solo_run.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kTool = RAVLO_BINARY_DIR "/host/rembic/rembic";
const char* const kDocuments[] = {"docs/rembic.md", "docs/scripts.md"};

struct Block {
  std::string document;
  int line;  // of the opening fence
  std::vector<std::string> info;
  std::vector<std::string> lines;
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<Block> FencedBlocks(const std::string& document) {
  std::ifstream in(std::string(RAVLO_SOURCE_DIR) + "/" + document);
  std::vector<Block> blocks;
  Block* open = nullptr;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (open != nullptr) {
        open = nullptr;
      } else {
        blocks.push_back({document, number, Words(line.substr(3)), {}});
        open = &blocks.back();
      }
    } else if (open != nullptr) {
      open->lines.push_back(line);
    }
  }
  return blocks;
}

std::string Where(const Block& block, size_t lineInBlock) {
  return block.document + ":" + std::to_string(block.line + 1 + static_cast<int>(lineInBlock));
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool in folder with the arguments.
ToolRun RunTool(const std::string& folder, const std::vector<std::string>& arguments) {
  std::string command = "cd " + Quote(folder) + " && " + Quote(kTool);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(folder + "/out.txt"),
          ReadFile(folder + "/err.txt")};
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether the printed value is the one the document writes: the same number to as many decimals
// as the document gives (a whole number to nine significant digits, so that the rounding of a
// computed 1 is not a difference), or both NaN, or a value in a range.
bool ValueMatches(const std::string& written, double actual) {
  if (written == "nan") return std::isnan(actual);
  if (written.rfind("in ", 0) == 0) {
    double lo = 0, hi = 0;
    char open = 0, close = 0;
    if (std::sscanf(written.c_str() + 3, "%c%lf , %lf%c", &open, &lo, &hi, &close) != 4)
      return false;
    const bool aboveLo = open == '[' ? actual >= lo : actual > lo;
    const bool belowHi = close == ']' ? actual <= hi : actual < hi;
    return aboveLo && belowHi;
  }
  char* end = nullptr;
  const double value = std::strtod(written.c_str(), &end);
  if (end == written.c_str() || *end != '\0') return false;
  if (std::isinf(value)) return value == actual;
  const size_t point = written.find('.');
  if (point == std::string::npos)
    return std::fabs(actual - value) <= 1e-9 * std::fmax(1, std::fabs(value));
  const int decimals = static_cast<int>(written.size() - point - 1);
  return std::fabs(actual - value) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
}

// One line of an eval block: the code, and what its comment says it gives.
void CheckEvalLine(const Block& block, size_t index, const std::string& folder) {
  const std::string& line = block.lines[index];
  const size_t comment = line.find("//");
  const std::string code = Trim(line.substr(0, comment));
  if (code.empty()) return;
  const std::string where = Where(block, index) + ": " + code;
  ASSERT_NE(comment, std::string::npos) << where << ": the example says nothing it gives";
  const std::string expected = Trim(line.substr(comment + 2));
  // The line as the document writes it, comment and all, as a reader pastes it.
  const ToolRun run = RunTool(folder, {"eval", line});
  if (expected.rfind("compile error: ", 0) == 0) {
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(run.err, "<eval>:1: error: " + expected.substr(15) + "\n") << where;
    return;
  }
  std::string value = expected, error, printed;
  const size_t comma = expected.find(", ");
  if (comma != std::string::npos && expected.rfind("in ", 0) != 0) {
    value = expected.substr(0, comma);
    const std::string rest = expected.substr(comma + 2);
    if (rest.rfind("error: ", 0) == 0) error = rest.substr(7);
    if (rest.rfind("prints: ", 0) == 0) printed = rest.substr(8);
    EXPECT_FALSE(error.empty() && printed.empty()) << where << ": cannot read '" << rest << "'";
  }
  ASSERT_EQ(run.status, 0) << where << ": " << run.err;
  const double actual = std::strtod(run.out.c_str(), nullptr);
  EXPECT_TRUE(ValueMatches(value, actual))
      << where << " gives " << Trim(run.out.substr(0, run.out.find('\n'))) << ", the document says "
      << value;
  if (!error.empty()) {
    EXPECT_NE(run.err.find("  " + error + "\n"), std::string::npos) << where << ": " << run.err;
  } else if (!printed.empty()) {
    EXPECT_EQ(run.err, printed + "\n") << where;
  } else {
    EXPECT_EQ(run.err, "") << where;
  }
}

const ScriptKindInfo* KindNamed(const std::string& word) {
  const char* const nouns[] = {"move", "color", "waveform", "particle"};
  for (int i = 0; i < 4; ++i) {
    if (word == nouns[i]) return &kScriptKinds[i];
  }
  return nullptr;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A script block: it checks as the document says (silently, unless an output block follows) and
// one without expected output visibly does its part alone in the module.
void CheckScript(const Block& block, const Block* output, const std::string& folder) {
  const ScriptKindInfo* kind = KindNamed(block.info[1]);
  const std::string where = Where(block, 0) + " (" + block.info[1] + " script)";
  ASSERT_NE(kind, nullptr) << where;
  const std::string file =
      block.info.size() > 2 ? block.info[2] : std::string("example") + kind->extension;
  const std::string text = Joined(block.lines);
  WriteBytes(folder + "/" + file, text);
  const ToolRun run = RunTool(folder, {"check", "--probe", file});
  if (output != nullptr) {
    EXPECT_EQ(run.err, Joined(output->lines)) << where;
    return;
  }
  EXPECT_EQ(run.status, 0) << where;
  EXPECT_EQ(run.err, "") << where;
  SoloRun solo(*kind, file, text);
  ASSERT_TRUE(solo.started()) << where;
  ASSERT_TRUE(solo.LibraryHoldsOnly(file)) << where << ": the module did not take the script";
  const Verdict verdict = CheckKind(*kind, solo);
  EXPECT_TRUE(verdict.visible) << where << ": " << verdict.detail;
  EXPECT_TRUE(solo.runtimeErrors().empty())
      << where << ": " << solo.runtimeErrors().size()
      << " runtime errors, the first: " << solo.runtimeErrors().front();
}

class DocumentExamples : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "the rembic tool is not built";
  }
};

TEST_P(DocumentExamples, RunAsWritten) {
  const std::vector<Block> blocks = FencedBlocks(GetParam());
  ASSERT_FALSE(blocks.empty()) << GetParam() << " has no examples";
  TempFolder folder;
  int scripts = 0, expressions = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    const std::string kind = block.info.empty() ? "" : block.info[0];
    if (kind == "rembic" && block.info.size() >= 2 && block.info[1] == "eval") {
      for (size_t j = 0; j < block.lines.size(); ++j) CheckEvalLine(block, j, folder.path());
      expressions += static_cast<int>(block.lines.size());
    } else if (kind == "rembic" && block.info.size() >= 2) {
      const bool followed =
          i + 1 < blocks.size() && !blocks[i + 1].info.empty() && blocks[i + 1].info[0] == "output";
      CheckScript(block, followed ? &blocks[i + 1] : nullptr, folder.path());
      if (followed) ++i;
      ++scripts;
    } else {
      ADD_FAILURE() << Where(block, 0) << ": a fenced block that is no example the tests can run"
                    << " (```rembic eval, ```rembic KIND, or ```output after a script)";
    }
  }
  RecordProperty("scripts", scripts);
  RecordProperty("expression_lines", expressions);
}

INSTANTIATE_TEST_SUITE_P(Docs, DocumentExamples, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every built-in of the table is called in an example of the language reference, so a built-in
// added to the table without a word in the reference fails here.
TEST(DocumentCoverage, EveryBuiltinHasAnExampleInTheReference) {
  std::string calls;
  for (const Block& block : FencedBlocks("docs/rembic.md")) {
    if (block.info.size() < 2 || block.info[1] != "eval") continue;
    for (const std::string& line : block.lines)
      calls += " " + Lower(line.substr(0, line.find("//")));
  }
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    const std::string call = "(" + Lower(entry->name);
    bool found = false;
    for (size_t at = calls.find(call); at != std::string::npos && !found;
         at = calls.find(call, at + 1)) {
      const char after = at + call.size() < calls.size() ? calls[at + call.size()] : ' ';
      found = after == ' ' || after == ')' || after == '(' || after == '[';
    }
    EXPECT_TRUE(found) << "docs/rembic.md has no example that calls " << entry->name;
  }
}

void HearVariable(NameLookup what, const char* name, void* context) {
  if (what == NameLookup::Variable)
    static_cast<std::vector<std::string>*>(context)->push_back(name);
}

// Every variable that a kind's binding sets or reads is named in the guide to writing scripts
// (the per-path names of waveforms by their first path, "$X0" for "X0" to "X14"), so a variable
// added to a binding without a word in the guide fails here.
TEST(DocumentCoverage, EveryVariableOfEveryKindIsInTheGuide) {
  const std::string guide = Lower(ReadFile(std::string(RAVLO_SOURCE_DIR) + "/docs/scripts.md"));
  void (*const binders[])(Script*) = {BindMoveScript, BindColorScript, BindWaveformScript,
                                      BindParticleScript};
  ResetModuleState();
  for (auto bind : binders) {
    SetInternalSource("");
    Script* script = CompileScript(nullptr);
    ASSERT_NE(script, nullptr);
    SetVariable(script, "Paths", kMaxWavePaths);
    std::vector<std::string> names;
    SetNameLookupHook(HearVariable, &names);
    bind(script);
    SetNameLookupHook(nullptr, nullptr);
    FreeScript(script);
    for (std::string name : names) {
      while (name.size() > 1 && std::isdigit(static_cast<unsigned char>(name.back())) &&
             std::isdigit(static_cast<unsigned char>(name[name.size() - 2]))) {
        name.pop_back();
      }
      if (std::isdigit(static_cast<unsigned char>(name.back()))) name.back() = '0';
      const std::string shown = "$" + Lower(name);
      bool found = false;
      for (size_t at = guide.find(shown); at != std::string::npos && !found;
           at = guide.find(shown, at + 1)) {
        const char after = at + shown.size() < guide.size() ? guide[at + shown.size()] : ' ';
        found = !std::isalnum(static_cast<unsigned char>(after));
      }
      EXPECT_TRUE(found) << "docs/scripts.md does not name " << shown;
    }
  }
  ResetModuleState();
}

}  // namespace
