// Every script we ship compiles, both through the module's own compiler and through the rembic
// tool, has the block its kind runs, and says in a comment what it does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "module/module_state.h"
#include "script/errors.h"
#include "script/script.h"
#include "tests/shipped_scripts/library_scripts.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first compile error heard while compiling one script.
struct HeardError {
  bool heard = false;
  std::string text;
};

void HearCompileError(const ScriptErrorReport& report, void* context) {
  auto* heard = static_cast<HeardError*>(context);
  if (heard->heard || report.kind != ScriptErrorKind::Compile) return;
  heard->heard = true;
  heard->text = "line " + std::to_string(report.line) + ": " + report.message;
}

TEST(ShippedScripts, TheLibraryKeepsItsPromiseForEveryKind) {
  std::map<const ScriptKindInfo*, int> counts;
  for (const ShippedScript& script : ShippedScripts()) ++counts[script.kind];
  for (const ScriptKindInfo& kind : kScriptKinds) {
    EXPECT_GE(counts[&kind], kind.promised) << kind.folder;
  }
}

// The module's compiler takes every file, and each has the block that its kind evaluates: a move
// script without "move" or a color script without "color" would compile and silently do nothing.
TEST(ShippedScripts, EveryScriptCompilesWithTheBlockOfItsKind) {
  ResetModuleState();
  for (const ShippedScript& shipped : ShippedScripts()) {
    HeardError heard;
    SetScriptErrorHook(HearCompileError, &heard);
    Script* script = CompileScript(shipped.path.c_str());
    SetScriptErrorHook(nullptr, nullptr);
    ASSERT_NE(script, nullptr) << shipped.fileName << ": " << heard.text;
    EXPECT_NE(FindBlock(script, shipped.kind->mainBlock), nullptr)
        << shipped.fileName << " has no \"" << shipped.kind->mainBlock << "\" block";
    FreeScript(script);
  }
  ResetModuleState();
}

// A comment cuts its line together with the line end, so a comment after code glues the last
// token of that line to the first of the next. Our scripts therefore keep comments on lines of
// their own, and each opens with one that says what the script does and, after "Technique:",
// which technique of writing scripts it shows, so that the library teaches by example.
TEST(ShippedScripts, EveryScriptOpensWithACommentAndKeepsCommentsOnTheirOwnLines) {
  for (const ShippedScript& shipped : ShippedScripts()) {
    std::istringstream lines(ReadText(shipped.path));
    std::string line;
    int number = 0;
    bool opening = true;
    bool technique = false;
    while (std::getline(lines, line)) {
      ++number;
      const size_t comment = line.find("//");
      if (number == 1) {
        EXPECT_EQ(line.rfind("// ", 0), 0u) << shipped.fileName << " does not open with a comment";
      }
      opening = opening && comment == 0;
      if (opening && line.find("Technique: ") != std::string::npos) technique = true;
      if (comment == std::string::npos) continue;
      EXPECT_EQ(line.find_first_not_of(" \t"), comment)
          << shipped.fileName << ":" << number << " has code before its comment";
    }
    EXPECT_TRUE(technique) << shipped.fileName << ": the opening comment names no technique";
  }
}

// The rembic tool, as a script author runs it, accepts the whole library in one call, without a
// single warning, the probe's included.
TEST(ShippedScripts, RembicCheckAcceptsTheWholeLibrary) {
  const std::string tool = RAVLO_BINARY_DIR "/host/rembic/rembic";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "the rembic tool is not built";
  std::string pattern = (std::filesystem::temp_directory_path() / "ravlo-rembic-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  close(fd);
  std::string command = "'" + tool + "' check --probe";
  for (const ShippedScript& shipped : ShippedScripts()) command += " '" + shipped.path + "'";
  command += " >'" + pattern + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadText(pattern);
  std::remove(pattern.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_EQ(output, "");
}

}  // namespace
