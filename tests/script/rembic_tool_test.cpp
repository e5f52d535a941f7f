// The rembic tool: its output and exit status for check, eval and --help.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/script/script_test_support.h"

namespace {

const std::string kTool = std::string(RAVLO_BINARY_DIR) + "/host/rembic/rembic";

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ToolRun RunTool(const TemporaryDirectory& directory, const std::vector<std::string>& arguments) {
  std::string command = Quote(kTool);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  const std::string out = directory.path() + "/out.txt";
  const std::string err = directory.path() + "/err.txt";
  command += " >" + Quote(out) + " 2>" + Quote(err);
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

class RembicTool : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "rembic is not built: " << kTool;
  }
  TemporaryDirectory directory;
};

TEST_F(RembicTool, CheckIsSilentWhenEveryFileCompiles) {
  const std::string a = directory.Write("a.rms", "(declare init (set $a 1))\n");
  const std::string b = directory.Write("b.rcs", "// nothing but a comment\n");
  const ToolRun run = RunTool(directory, {"check", a, b});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST_F(RembicTool, CheckReportsOneLinePerFailingFile) {
  const std::string good = directory.Write("good.rms", "(declare a 1)");
  const std::string bad = directory.Write("bad.rms", "(declare a\n  (+ 1)\n  (foo 2))\n");
  const std::string open = directory.Write("open.rws", "(declare a (+ 1 2)\n");
  const std::string missing = directory.path() + "/missing.rps";
  const std::string folder = directory.path() + "/Moves";
  std::filesystem::create_directory(folder);
  // Pipes and devices are refused as the module's scan passes them over; a pipe nobody writes to
  // would otherwise hold the check up for ever.
  const std::string pipe = directory.path() + "/pipe.rms";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const ToolRun run = RunTool(directory, {"check", good, bad, open, missing, folder, pipe, "/dev/null"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, bad + ":2: error: Not enough arguments to function '+' (should be 2-9999)\n" +
                         open + ":1: error: Unexpected end of file\n" + missing +
                         ":0: error: cannot open file: No such file or directory\n" + folder +
                         ":0: error: cannot open file: Is a directory\n" + pipe +
                         ":0: error: cannot open file: it is not a regular file\n" +
                         "/dev/null:0: error: cannot open file: it is not a regular file\n");
}

TEST_F(RembicTool, EvalPrintsTheLastValue) {
  struct EvalCase {
    std::vector<std::string> arguments;
    std::string out;
  };
  const EvalCase cases[] = {
      {{"eval", "(+ 1 2 3 4)"}, "10\n"},
      {{"eval", "(set $x 4)", "(* $x 0.5)"}, "2\n"},
      {{"eval", "(/ 1 3)"}, "0.33333333333333331\n"},
      {{"eval", "(rnd)"}, "0.001251220703125\n"},
      {{"eval", "--seed", "5", "(rnd)"}, "0.00164794921875\n"},
      {{"eval", "(sqrt -1)"}, "-nan\n"},
  };
  for (const EvalCase& c : cases) {
    const ToolRun run = RunTool(directory, c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments.back();
    if (c.out == "-nan\n") {
      EXPECT_NE(run.out.find("nan"), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, c.out) << c.arguments.back();
    }
    EXPECT_EQ(run.err, "") << c.arguments.back();
  }
}

TEST_F(RembicTool, EvalShowsRuntimeErrorsOnOneLineEach) {
  const ToolRun run = RunTool(directory, {"eval", "(/ 1 0)", "(set 5 (% 2 0))"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(run.err, "Sciprt: <eval>  Divide by Zero (/)\nSciprt: <eval>  Divide by Zero (Mod)\n"
                     "Sciprt: <eval>  Invalid LValue\n");
}

TEST_F(RembicTool, EvalReportsCompileErrors) {
  const ToolRun run = RunTool(directory, {"eval", "(+ 1)"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "<eval>:1: error: Not enough arguments to function '+' (should be 2-9999)\n");
}

TEST_F(RembicTool, HelpAndWrongCommandLines) {
  const ToolRun help = RunTool(directory, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"rembic check FILE...", "rembic eval [--seed N] EXPR...", "%.17g",
                           "FILE:LINE: error: MESSAGE", "debugScripts"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {"check"}, {"eval"}, {"eval", "--seed", "x", "1"}, {"run", "x"}}) {
    EXPECT_EQ(RunTool(directory, wrong).status, 2);
  }
}

}  // namespace
