// The rembic tool: its output and exit status for check, eval and --help.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "script/builtins.h"
#include "tests/script/script_test_support.h"

namespace {

// Runs the built rembic binary as a separate process and compares its exit status, standard output
// and standard error with exact expected text. A test writes small scripts into the fixture's
// temporary folder and passes their paths to RunTool, which sends the command through the shell
// and reads both streams back from files in that folder. The statuses tell the outcomes apart: 0
// for success, 1 for a failed check or compile, 2 for a wrong command line. A second fixture runs
// no tool: it pulls regular expressions out of the generated editor grammar and tries them on
// sample script text. Both fixtures skip their tests when the built file they need is absent.
const std::string kTool = std::string(RAVLO_BINARY_DIR) + "/host/rembic/rembic";

struct ToolRun {
  // The tool's exit status, or -1 when the command did not end by a normal exit.
  int status;
  std::string out;
  std::string err;
};

// Wraps a word in single quotes so that the shell takes "$x", parentheses and spaces literally;
// unquoted, "(* $x 0.5)" would be expanded or rejected before the tool saw it. A single quote
// inside closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty word becomes '' and so still counts as an argument.
std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Returns an empty string for a file that cannot be opened, the same as for an empty one. The
// grammar fixture relies on this to notice a grammar that was not built.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for the tool to finish before reading its output. Successive runs in one folder reuse
// out.txt and err.txt; the shell's ">" truncates them, so no text is left over from an earlier
// run. A script under test must therefore not take either of those names, and two runs must not
// share a folder at the same time.
ToolRun RunTool(const TempFolder& directory, const std::vector<std::string>& arguments) {
  std::string command = Quote(kTool);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  const std::string out = directory.path() + "/out.txt";
  const std::string err = directory.path() + "/err.txt";
  command += " >" + Quote(out) + " 2>" + Quote(err);
  const int raw = std::system(command.c_str());
  // system() returns a wait status, not the exit code, so it has to be unpacked: exit code 2
  // arrives as a raw value that would not compare equal to 2. The -1 for an abnormal end matches
  // no status the tests expect.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

class RembicTool : public testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so a build without the tool reports
  // skipped tests instead of a failure in each of them.
  void SetUp() override {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "rembic is not built: " << kTool;
  }
  // Made anew for each test, since GoogleTest constructs a fresh fixture per test. Within one test
  // the files of earlier cases stay in place.
  TempFolder directory;
};

TEST_F(RembicTool, CheckIsSilentWhenEveryFileCompilesWithoutWarnings) {
  // "$a" is set in one block and read in another. Silence here shows that use is judged over the
  // whole script, not block by block.
  const std::string a =
      directory.Write("a.rms", "(declare init (set $a 1))\n(declare move (set $srcX (* $x $a)))\n");
  const std::string b = directory.Write(
      "b.rcs", "// grey\n(declare color (set $r $value) (set $g $r) (set $b $r))\n");
  const ToolRun run = RunTool(directory, {"check", a, b});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST_F(RembicTool, CheckReportsOneLinePerFailingFile) {
  const std::string good = directory.Write("good.rms", "(declare move (set $srcX $x))");
  const std::string bad = directory.Write("bad.rms", "(declare a\n  (+ 1)\n  (foo 2))\n");
  const std::string open = directory.Write("open.rws", "(declare a (+ 1 2)\n");
  const std::string missing = directory.path() + "/missing.rps";
  const std::string folder = directory.path() + "/Moves";
  std::filesystem::create_directory(folder);
  // Pipes and devices are refused as the module's scan passes them over; a pipe nobody writes to
  // would otherwise hold the check up for ever.
  const std::string pipe = directory.path() + "/pipe.rms";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // The probe of a good file leaves the errors of the files after it as they are.
  for (const char* probe : {"-W", "--probe"}) {
    const ToolRun run =
        RunTool(directory, {"check", probe, std::string(probe) == "-W" ? "none" : "--", good, bad,
                            open, missing, folder, pipe, "/dev/null"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, bad +
                           ":2: error: Not enough arguments to function '+' (should be 2-9999)\n" +
                           open + ":1: error: Unexpected end of file\n" + open +
                           ":1: note: the '(' here is never closed\n" + missing +
                           ":0: error: cannot open file: No such file or directory\n" + folder +
                           ":0: error: the folder holds no script files (.rms, .rcs, .rws, "
                           ".rps)\n" +
                           pipe + ":0: error: cannot open file: it is not a regular file\n" +
                           "/dev/null:0: error: cannot open file: it is not a regular file\n")
        << probe;
  }
}

// A file that starts with a byte-order mark, as editors on Windows save it, is checked as the
// same file without one: the same errors and warnings at the same lines.
TEST_F(RembicTool, CheckTakesAByteOrderMarkAsNoPartOfTheScript) {
  struct MarkCase {
    const char* name;
    const char* source;
    const char* err;  // one line, after the file's path
  };
  const MarkCase cases[] = {
      {"clean.rms", "(declare move\n  (set $srcX (* $x 0.9)))\n", ""},
      {"comment.rms", "// Zoom.\n(declare move\n  (set $srcX (* $x 0.9)))\n", ""},
      {"empty.rcs", "", ":1: warning: the script is empty: it declares no block\n"},
      {"warned.rms", "(declare move\n  (set $srcX $x)\n  (set $spare 1))\n",
       ":3: warning: '$spare' is set but never read, neither by the script nor by the module\n"},
      {"broken.rws", "(set $x 1)\n", ":1: error: Expected 'DECLARE' but got 'set'\n"},
      {"late.rps", "(declare init 1)\n\n(declare a (+ 1))\n",
       ":3: error: Not enough arguments to function '+' (should be 2-9999)\n"},
  };
  for (const MarkCase& c : cases) {
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
      const std::string file = directory.Write(c.name, mark + c.source);
      const ToolRun run = RunTool(directory, {"check", "--probe", file});
      const std::string err = std::string(c.err).empty() ? "" : file + c.err;
      EXPECT_EQ(run.err, err) << c.name << (mark.empty() ? "" : " with a mark");
      EXPECT_EQ(run.status, err.find(": error: ") != std::string::npos ? 1 : 0) << c.name;
    }
  }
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
      // Read as a file is: a comment ends at the end of its expression, as the documents write.
      {{"eval", "(+ 1 2) // 3"}, "3\n"},
      {{"eval", "(set $x 4) // 4", "(* $x 0.5)    // 2"}, "2\n"},
      {{"eval", "(+ 1\n// a comment line\n 2)"}, "3\n"},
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

// Runtime errors go to standard error and leave the status at 0, unlike compile errors. The order
// of the lines shows the order of evaluation: in "(set 5 (% 2 0))" the value is worked out first,
// so the Mod error comes before the one about the target. The first expression's value is not
// printed; the single "0" belongs to the last one.
TEST_F(RembicTool, EvalShowsRuntimeErrorsOnOneLineEach) {
  const ToolRun run = RunTool(directory, {"eval", "(/ 1 0)", "(set 5 (% 2 0))"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(run.err,
            "Sciprt: <eval>  Divide by Zero (/)\nSciprt: <eval>  Divide by Zero (Mod)\n"
            "Sciprt: <eval>  Invalid LValue\n");
}

// Nothing runs when an expression does not compile, so standard output stays empty and the status
// is 1.
TEST_F(RembicTool, EvalReportsCompileErrors) {
  const ToolRun run = RunTool(directory, {"eval", "(+ 1)"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "<eval>:1: error: Not enough arguments to function '+' (should be 2-9999)\n");
}

TEST_F(RembicTool, HelpAndWrongCommandLines) {
  const ToolRun help = RunTool(directory, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word :
       {"rembic check [-W none|all] [--werror] [--probe] FILE|FOLDER...",
        "rembic eval [--seed N] EXPR...", "rembic lsp", "%.17g", "FILE:LINE: error: MESSAGE",
        "FILE:LINE: note:", "debugScripts", "-W none ", "-W all ", "-Wnone", "-Wall", "--werror ",
        "--probe ", "--seed N ", "--help ", "--version "}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{},
                                                {"check"},
                                                {"check", "-W"},
                                                {"check", "-W", "some", "a.rms"},
                                                {"check", "--strict", "a.rms"},
                                                {"check", "--werror"},
                                                {"eval"},
                                                {"eval", "--seed", "x", "1"},
                                                {"run", "x"}}) {
    EXPECT_EQ(RunTool(directory, wrong).status, 2);
  }
}

// One check case: a file, the options, and every line the tool must print ("F" stands for the
// file's path) with the exit status.
struct CheckCase {
  // The extension selects the script kind: .rms is move, .rcs color, .rws waveform and .rps
  // particle. Other extensions, such as .txt, get no checks of block or variable names, but arrays
  // and assignment targets are still checked.
  const char* file;
  const char* source;
  // Placed between "check" and the file's path, so a final "--" has the file right after it.
  std::vector<std::string> options;
  // The whole of standard error, not an extract: an extra warning fails the case as surely as a
  // missing one.
  const char* expected;
  int status;
};

const CheckCase kCheckCases[] = {
    // A block the kind never runs, with the nearest block name; the main block is then not
    // reported missing a second time.
    {"typo.rms",
     "(declare init (set $useAspect 1))\n(declare mvoe\n  (set $srcX (* $x 0.9)))\n",
     {},
     "F:2: warning: 'mvoe' is never run in a move script; did you mean 'move'?\n",
     0},
    {"helper.rms",
     "(declare move (set $srcX $x))\n(declare helper 1)\n",
     {},
     "F:2: warning: 'helper' is never run in a move script (the module runs 'init' and 'move')\n",
     0},
    {"blocks.rws",
     "(declare newline 1)\n(declare newFrame 1)\n",
     {},
     "F:1: warning: no 'waveform' block, so this waveform script draws nothing\n"
     "F:2: warning: 'newFrame' is never run in a waveform script (the module runs 'init', 'waveform' "
     "and 'newline')\n",
     0},
    {"particles.rps",
     "(declare NEWFRAME (set $t (+ $t 1)))\n(declare Particle (set $x (sin $t)))\n",
     {},
     "",
     0},
    // Variables: read but never set (a typo of a module name or of the script's own), set but
    // never read; the module's names for the kind are known in any case.
    {"misspelt.rms",
     "(declare move\n  (set $srcY (* $y 0.5))\n  (set $srcX $srcYY))\n",
     {},
     "F:3: warning: '$srcYY' is read but never set, so it is always 0; did you mean '$SrcY'?\n",
     0},
    {"own.rcs",
     "(declare init (set $speed 2))\n(declare color (set $h (* $time $sped)) (set $s 1) (set $v $value) (set $useHSV 1))\n",
     {},
     "F:1: warning: '$speed' is set but never read, neither by the script nor by the module; did "
     "you mean '$sped'?\n"
     "F:2: warning: '$sped' is read but never set, so it is always 0; did you mean '$speed'?\n"
     "F:2: warning: '$useHSV' is set in 'color', but the module reads it only once, after 'init', "
     "when it takes the script into use: set it in 'init'\n",
     0},
    {"audio.rms",
     "(declare move (set $srcX (* $x $midPeak)))\n",
     {},
     "F:1: warning: '$midPeak' is read but never set, so it is always 0 (the module sets no such "
     "variable in a move script)\n",
     0},
    {"audio.rcs",
     "(declare color (set $r $midPeak) (set $g $value) (set $b $LEFTBASS))\n",
     {},
     "",
     0},
    {"dead.rws",
     "(declare init (set $paths 2) (set $unused 4))\n(declare waveform (+= $count 1)\n"
     "  (set $x0 $step) (set $x1 $left) (polar $r $t 1 1) (loop $i 0 2 0) (set $y0 $r))\n",
     {},
     "F:1: warning: '$unused' is set but never read, neither by the script nor by the module\n"
     "F:2: warning: '$count' is set but never read, neither by the script nor by the module\n",
     0},
    {"flag.rms",
     "(declare init (set $usePolr 1))\n(declare move (set $srcRadius (* $radius 0.9)))\n",
     {},
     "F:1: warning: '$usePolr' is set but never read, neither by the script nor by the module; did "
     "you mean '$UsePolar'?\n",
     0},
    {"paths.rws",
     "(declare init (set $paths 15))\n(declare waveform (set $x14 $step) (set $fade14 $loop14))\n",
     {},
     "",
     0},
    // Arrays are the script's own: one read but never written is all zeros.
    {"table.rcs",
     "(declare init (set [$table 0] 0.5))\n(declare color (set $r [$tabel 0]) (set $g [$table 0]) (set $b $value))\n",
     {},
     "F:2: warning: array '$tabel' is read but never written, so every element is 0; did you mean '$table'?\n",
     0},
    // Assignments to what cannot hold a value, in any kind of file.
    {"targets.rem",
     "(declare a (set 3 $x)\n  (+= (+ 1 2) 1) (cart 1 $y 2 3))\n",
     {},
     "F:1: warning: the target of 'SET' is a number, not a variable or an array element: nothing "
     "is stored there (\"Invalid LValue\" when it runs)\n"
     "F:2: warning: the target of '+=' is an expression, not a variable or an array element: "
     "nothing is stored there (\"Invalid LValue\" when it runs)\n"
     "F:2: warning: the target of 'CART' is a number, not a variable or an array element: nothing "
     "is stored there (\"Invalid LValue\" when it runs)\n",
     0},
    // A block of a name already declared is never found; arrays are checked in any file.
    {"twice.rms",
     "(declare move (set $srcX $x))\n(declare MOVE (set $srcX 0))\n",
     {},
     "F:2: warning: a second 'MOVE' block is never run: the first one, on line 1, is the one found\n",
     0},
    {"tables.txt",
     "(declare a (set [$t 0] [$u 1]))\n",
     {},
     "F:1: warning: array '$t' is written but never read\n"
     "F:1: warning: array '$u' is read but never written, so every element is 0\n",
     0},
    // Empty scripts and scripts without their kind's block.
    {"empty.rcs",
     "// only a comment\n",
     {},
     "F:1: warning: the script is empty: it declares no block\n",
     0},
    {"empty.txt", "", {}, "F:1: warning: the script is empty: it declares no block\n", 0},
    {"initonly.rcs",
     "(declare init (set $useHSV 1))\n",
     {},
     "F:1: warning: no 'color' block, so this color script never makes a palette\n",
     0},
    {"other.txt", "(declare anything (set $x $y))\n", {}, "", 0},
    // The switches: no warnings at all, or warnings that fail the check.
    {"quiet.rms", "(declare mvoe 1)\n", {"-W", "none"}, "", 0},
    {"strict.rms",
     "(declare mvoe 1)\n",
     {"--werror"},
     "F:1: warning: 'mvoe' is never run in a move script; did you mean 'move'?\n",
     1},
    {"after.rms",
     "(declare mvoe 1)\n",
     {"--werror", "--"},
     "F:1: warning: 'mvoe' is never run in a move script; did you mean 'move'?\n",
     1},
    {"strictclean.rms", "(declare move (set $srcX $x))\n", {"--werror"}, "", 0},
    {"broken.rms", "(declare mvoe (foo))\n", {}, "F:1: error: Invalid function 'foo'\n", 1},
    // The probe runs the blocks and names the results that never show.
    {"nan.rws",
     "(declare waveform\n  (set $x0 (- (* 2 $step) 1))\n  (set $y0 (sqrt -1)))\n",
     {"--probe"},
     "F:1: warning: probe: '$Y0' is NaN or infinite at every probed step\n",
     0},
    {"still.rws",
     "(declare init (set $paths 2))\n(declare waveform (set $x1 (- (* 2 $step) 1)))\n",
     {"--probe"},
     "F:2: warning: probe: path 0 stays on one pixel in every probed frame, so its lines have no "
     "length and it draws nothing\n",
     0},
    {"offscreen.rps",
     "(declare init (set $numParticles 20))\n(declare particle\n  (set $x (+ 2 $leftPeak))"
     " (set $y (rnd -1 1)) (set $size 0.02) (set $fade 1))\n",
     {"--probe"},
     "F:2: warning: probe: '$X' is outside -1..1 at every probed particle\n"
     "F:2: warning: probe: '$Fade' is 1 or more at every probed particle\n",
     0},
    {"divide.rcs",
     "(declare color (set $r (/ $value $zero)) (set $g $value) (set $b $value) (set $zero 0))\n",
     {"--probe"},
     "F:1: warning: '$zero' is read before any block sets it, so it is 0 the first time (it is set "
     "on line 1); set it earlier, in 'init' if it never changes\n"
     "F:1: warning: probe: runtime error 2048 times: Divide by Zero (/)\n",
     0},
    {"darkness.rcs",
     "(declare init (set $useHSV 1))\n(declare color (set $h $value) (set $s 1) (set $v (- $value 2)))\n",
     {"--probe"},
     "F:2: warning: probe: '$V' is outside 0..1 at every probed palette entry\n",
     0},
    {"black.rcs",
     "(declare init (set $useHSV 1))\n(declare color (set $h $value) (set $s 1))\n",
     {"--probe"},
     "F:2: warning: probe: the palette is black at every probed entry\n",
     0},
    {"rgbblack.rcs",
     "(declare color (set $r (- $value 1)) (set $g 0) (set $b 0))\n",
     {"--probe"},
     "F:1: warning: probe: '$R' is outside 0..1 at every probed palette entry\n",
     0},
    // A frame whose loops take more than the module's work budget: the frame ends early, and after
    // four such frames the module retires the script.
    {"heavy.rws",
     "(declare waveform\n  (loop $i 0 100000 (+= $s $i))\n  (set $x0 (- (* 2 $step) 1)) (set $y0 (* $s 0)))\n",
     {"--probe"},
     "F:1: warning: probe: runtime error: Out of work (its loops took too many steps in one frame)\n"
     "F:1: warning: probe: runtime error: Taken out of the rotation: out of work on 4 frames in a row\n",
     0},
    // The mode flag, as the binding reads it after init, decides which answer the module reads.
    {"polar.rms",
     "(declare init (set $usePolar 1))\n(declare move (set $srcX (* $x 0.9)) (set $srcY $y))\n",
     {"--probe"},
     "F:2: warning: probe: UsePolar is on, so the module reads '$SrcRadius' and '$SrcTheta', not "
     "'$SrcX' and '$SrcY' that the script sets\n",
     0},
    {"hsv.rcs",
     "(declare color (set $h $value) (set $s 1) (set $v $value))\n",
     {"--probe"},
     "F:1: warning: probe: UseHSV is off, so the module reads '$R', '$G' and '$B', not '$H', '$S' "
     "and '$V' that the script sets\n",
     0},
    {"edge.rms",
     "(declare move (set $srcX (+ 3 $x)) (set $srcY $y))\n",
     {"--probe"},
     "F:1: warning: probe: '$SrcX' is outside -1..1 at every probed pixel\n",
     0},
    {"fine.rms",
     "(declare move (set $srcX (* $x 0.9)) (set $srcY (/ $y (+ 2 $x))))\n",
     {"--probe"},
     "",
     0},
    // Words the compiler skips, and numbers it reads otherwise than they look.
    {"bare.rcs",
     "(declare color (set $r (+ $value lift 0)) (set $g $value)\n  (set $b (* $value 0xFF)))\n",
     {},
     "F:1: warning: 'lift' is not a number or a variable and is skipped; did you mean '$lift'?\n"
     "F:2: warning: '0xFF' is read as the number 0; numbers are decimal, so write 255\n",
     0},
    {"scale.rms",
     "(declare init (set $scale 0.9))\n(declare move\n  (set $srcX (* $x scale)))\n",
     {},
     "F:3: error: Not enough arguments to function '*' (should be 2-9999)\n"
     "F:3: note: 'scale' is not a number or a variable and is skipped; did you mean '$scale'?\n",
     1},
    // Comments in other languages' styles, and characters that only look like Rembic's.
    {"semicolon.rms",
     "; turn (slowly)\n(declare move (set $srcX $x))\n",
     {},
     "F:1: error: Expected '(' but got ';'\n"
     "F:1: note: comments start with '//': a line starting with ';' is read as script\n",
     1},
    {"styles.rms",
     "(declare move\n  # zoom\n  /* in */\n  (set $srcX (* $x 0.9)))\n",
     {},
     "F:2: warning: comments start with '//': a line starting with '#' is read as script\n"
     "F:3: warning: comments start with '//': a line starting with '/*' is read as script\n",
     0},
    {"minus.rms",
     "(declare move\n  (set $srcX (\xE2\x88\x92 $x 0.1)))\n",
     {},
     "F:2: error: Invalid function '\xE2\x88\x92'\n"
     "F:2: note: the line holds U+2212 (MINUS SIGN), which looks like '-' but is no minus; type '-'\n",
     1},
    {"spaces.rms",
     "(declare move (set $srcX $x)\xC2\xA0\n  (set $srcY\xEF\xBB\xBF $y))\n",
     {},
     "F:2: error: Invalid variable 'srcY\xEF\xBB\xBF'\n"
     "F:1: note: the line holds U+00A0 (NO-BREAK SPACE), which looks like a space but joins the "
     "words beside it; type a space\n"
     "F:2: note: the line holds U+FEFF (ZERO WIDTH NO-BREAK SPACE), which is invisible and "
     "becomes part of a word; delete it\n",
     1},
    // The bracket that is never closed, named where it opens.
    {"open.rms",
     "(declare init (set $a 1))\n(declare move\n  (set $srcX (* $x $a))\n  (set $srcY $y)\n",
     {},
     "F:4: error: Unexpected end of file\nF:2: note: the '(' here is never closed\n",
     1},
    {"index.rcs",
     "(declare color (set $r [$t (+ 1 2)\n) (set $g 0) (set $b 0))\n",
     {},
     "F:2: error: Expected ']'\nF:1: note: the '[' here is never closed\n",
     1},
    // A bracket left open inside a block shows as another error; the line that leaves it open
    // while the next starts no further right is the one named.
    {"midblock.rms",
     "(declare move\n  (set $srcX (* $x 0.95)\n  (set $srcY (* $y 0.95)))\n",
     {},
     "F:3: error: Too many arguments to function 'SET' (should be 2)\n"
     "F:2: note: the '(' here is never closed\n",
     1},
    // The order of stores and reads on the first evaluation.
    {"late.rms",
     "(declare move\n  (set $srcX (* $x $zoom))\n  (set $zoom 0.9)\n  (set $srcY $y))\n",
     {},
     "F:2: warning: '$zoom' is read before any block sets it, so it is 0 the first time (it is set "
     "on line 3); set it earlier, in 'init' if it never changes\n",
     0},
    {"initread.rps",
     "(declare init (set $numParticles 10) (set $speed (* $base 2)))\n"
     "(declare newFrame (set $base (+ 1 $leftBass)))\n"
     "(declare particle (set $x (* $speed 0.1)) (set $y $speed))\n",
     {},
     "F:1: warning: '$base' is read in 'init' before any block sets it, so it is 0 there (it is set "
     "on line 2)\n",
     0},
    {"carried.rms",
     "(declare move\n  (set $srcX (+ $x $last))\n  (set $last (* $x 0.01))\n  (set $srcY $y))\n",
     {},
     "",
     0},
    {"twicestored.rws",
     "(declare newline\n  (set $swell (+ 1 $leftBass))\n  (loop $k 0 2 (+= $e $k))\n"
     "  (set $swell (+ 1 $e))\n  (set $e 0))\n"
     "(declare waveform (set $x0 (* $step $swell)) (set $y0 0))\n",
     {},
     "F:2: warning: the value stored in '$swell' here is replaced on line 4 before anything reads "
     "it\n",
     0},
    {"readbetween.rws",
     "(declare newline\n  (set $swell (+ 1 $leftBass))\n  (if (> $swell 2) (set $swell 2) 0)\n"
     "  (set $swell (* $swell 0.5)))\n"
     "(declare waveform (set $x0 (* $step $swell)) (set $y0 0))\n",
     {},
     "",
     0},
    // Flags the module reads once, after init.
    {"lateflag.rms",
     "(declare move\n  (set $usePolar 1)\n  (set $srcRadius (* $radius 0.9)))\n",
     {},
     "F:2: warning: '$usePolar' is set in 'move', but the module reads it only once, after 'init', "
     "when it takes the script into use: set it in 'init'\n",
     0},
    {"latepaths.rws",
     "(declare init (set $paths 2))\n(declare newline (set $loop1 1))\n"
     "(declare waveform (set $x0 $step) (set $x1 $step))\n",
     {},
     "F:2: warning: '$loop1' is set in 'newline', but the module reads it only once, after 'init', "
     "when it takes the script into use: set it in 'init'\n",
     0},
    // A palette has no once-a-frame block: its first entry, $value 0, stands in for one.
    {"flash.rcs",
     "(declare color\n  (if (== $value 0) (set $flash (* 0.9 (+ $flash $leftBass))) 0)\n"
     "  (set $r (+ $value $flash)) (set $g $value) (set $b $value))\n",
     {"--probe"},
     "",
     0},
    {"lastentry.rcs",
     "(declare color\n  (if (== $value 1) (set $flash $leftBass) 0)\n"
     "  (set $r (+ $value $flash)) (set $g $value) (set $b $value))\n",
     {},
     "F:2: warning: '$value' is never 1: it runs from 0 to 255/256 in steps of 1/256, so this is "
     "never true; (== $value 0) is the first entry\n",
     0},
    // The probe: most points far out of range, audio positions, a palette of one colour.
    {"bytes.rcs",
     "(declare color (set $r (* $value 255)) (set $g $value) (set $b $value))\n",
     {"--probe"},
     "F:1: warning: probe: '$R' is far outside 0..1 at 2024 of 2048 probed palette entries\n",
     0},
    {"index.rws",
     "(declare waveform\n  (set $x0 (- (* 2 $step) 1))\n  (set $y0 (lspect (* $step 255))))\n",
     {"--probe"},
     "F:3: warning: probe: the position given to 'lspect' is outside 0..1 at 2032 of 2048 probed "
     "calls, so it reads the spectrum's last (or first) entry: positions run from 0 to 1, not over "
     "its 256 bands\n",
     0},
    {"flat.rcs",
     "(declare color (set $r 0.5) (set $g 0.2) (set $b 0.1))\n",
     {"--probe"},
     "F:1: warning: probe: the palette is one colour (#803319) at every probed entry and frame: it "
     "does not follow '$value'\n",
     0},
    {"centre.rms",
     "(declare move (set $srcX (* $x 0.9)) (set $srcY (/ $y $x)))\n",
     {"--probe"},
     "F:1: warning: probe: runtime error 13 times: Divide by Zero (/)\n",
     0},
};

// Turns the "F" that opens an expected line into the real path and keeps the colon: "F:2: warning"
// with /tmp/a.rms becomes "/tmp/a.rms:2: warning". The check for a line start leaves an "F:"
// inside a message alone. The search goes on behind the inserted path, so an "F:" within the path
// itself is not replaced again.
std::string WithPath(std::string text, const std::string& path) {
  for (size_t at = text.find("F:"); at != std::string::npos;
       at = text.find("F:", at + path.size())) {
    if (at == 0 || text[at - 1] == '\n') text.replace(at, 1, path);
  }
  return text;
}

TEST_F(RembicTool, CheckWarnsAboutWhatTheScriptCannotMean) {
  for (const CheckCase& c : kCheckCases) {
    const std::string path = directory.Write(c.file, c.source);
    std::vector<std::string> arguments = {"check"};
    // Options come before the path because a word after "--" is taken as a file.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(path);
    const ToolRun run = RunTool(directory, arguments);
    EXPECT_EQ(run.err, WithPath(c.expected, path)) << c.file;
    EXPECT_EQ(run.status, c.status) << c.file;
    EXPECT_EQ(run.out, "") << c.file;
  }
}

// Options apply to every file wherever they stand; after "--" a word that starts with "-" is a
// file.
TEST_F(RembicTool, CheckTakesItsOptionsAnywhereAmongTheFiles) {
  // The file is named before the options here, so the tool has to read the whole command line
  // before it reports on the first file.
  const std::string typo = directory.Write("typo.rms", "(declare mvoe 1)\n");
  const ToolRun quiet = RunTool(directory, {"check", typo, "-W", "none"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  const ToolRun strict = RunTool(directory, {"check", typo, "--werror"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("'mvoe' is never run"), std::string::npos) << strict.err;
  directory.Write("-dash.rms", "(declare move (set $srcX $x))\n");
  // Only a bare name can start with "-"; a path from the temporary folder would not. RunTool does
  // not change the working directory, so the command is built by hand. The tool's own path must be
  // absolute to survive the "cd", and "&&" turns a failed "cd" into a failing status.
  const std::string command = "cd " + Quote(directory.path()) + " && " + Quote(kTool) +
                              " check -- -dash.rms >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
}

// A folder stands for its scripts. Past the 1,024 scripts of a kind that the module loads, the
// files its scan does not reach are named once; files that do not compile do not count.
TEST_F(RembicTool, CheckOnAFolderSaysOnceWhichScriptsTheModuleLeavesOut) {
  const std::string library = directory.path() + "/library";
  std::filesystem::create_directories(library + "/Moves");
  std::filesystem::create_directories(library + "/Color");
  for (int i = 0; i < 1030; ++i)
    directory.Write(
        "library/Moves/m" + std::to_string(i) + ".rms",
        i % 500 == 7 ? "(declare move (set $srcX\n" : "(declare move (set $srcX $x))\n");
  directory.Write("library/Color/grey.rcs",
                  "(declare color (set $r $value) (set $g $r) (set $b $r))\n");
  const ToolRun run = RunTool(directory, {"check", "-W", "none", library});
  EXPECT_EQ(run.status, 1);  // the three that do not compile
  std::vector<std::string> notes;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("rembic: ", 0) == 0) notes.push_back(line);
  ASSERT_EQ(notes.size(), 1u) << run.err;
  const std::string head = "rembic: " + library +
                           "/Moves: the module loads at most 1,024 scripts of a kind; 3 files are "
                           "left out: ";
  ASSERT_EQ(notes[0].rfind(head, 0), 0u) << notes[0];
  EXPECT_EQ(std::regex_replace(notes[0].substr(head.size()), std::regex("m[0-9]+\\.rms"), "M"),
            "M, M, M");
  // A full list without files past it says nothing.
  for (int i = 1024; i < 1030; ++i)
    std::filesystem::remove(library + "/Moves/m" + std::to_string(i) + ".rms");
  for (int i : {7, 507})
    directory.Write("library/Moves/m" + std::to_string(i) + ".rms", "(declare move 1)\n");
  const ToolRun full = RunTool(directory, {"check", "-W", "none", library});
  EXPECT_EQ(full.err.find("rembic: "), std::string::npos) << full.err.substr(0, 300);
}

// Control characters in names and messages are shown as escapes: a file name cannot recolour or
// rewrite the terminal, and a name with a newline is one line showing the real name.
TEST_F(RembicTool, CheckShowsControlCharactersInNamesAsEscapes) {
  const std::string bad =
      directory.Write("red\x1b[31m\nx.rms", "(declare a\n  (+ 1)\n  (foo 2))\n");
  const ToolRun run = RunTool(directory, {"check", bad});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, directory.path() +
                         "/red\\x1b[31m\\nx.rms:2: error: Not enough arguments to function '+' "
                         "(should be 2-9999)\n");
}

// The editor grammar that the build writes: its patterns for built-in calls, the module's
// variables and block declarations, taken out of the file and tried with the standard library's
// regular expressions (the grammar's "(?i:...)" groups become case-blind matching).
class RembicGrammar : public testing::Test {
 protected:
  void SetUp() override {
    grammar = ReadFile(std::string(RAVLO_BINARY_DIR) + "/docs/editor/rembic.tmLanguage.json");
    if (grammar.empty()) GTEST_SKIP() << "the grammar is not built";
  }
  // The "match" of a repository entry, unescaped from JSON.
  std::regex Pattern(const std::string& entry) {
    // Finds the entry's key first and then the next "match" after it, as other entries have a
    // "match" too. The entry must exist and be laid out with exactly this spacing. The 10 added
    // below is the length of the searched text, from its first quote to the one that opens the
    // value.
    const size_t at = grammar.find("\"match\": \"", grammar.find("\"" + entry + "\": {"));
    std::string pattern;
    for (size_t i = at + 10; i < grammar.size() && grammar[i] != '"'; ++i) {
      if (grammar[i] == '\\') ++i;
      pattern += grammar[i];
    }
    // ECMAScript expressions in the standard library have no inline flags, and the constructor
    // would throw on "(?i:". The icase flag below takes over, but for the whole pattern, not just
    // for the group. After a replacement the text at i reads "(?:", which the search no longer
    // finds, so the loop moves on.
    for (size_t i = pattern.find("(?i:"); i != std::string::npos; i = pattern.find("(?i:", i)) {
      pattern.replace(i, 4, "(?:");
    }
    return std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
  }
  // The whole grammar file as text; Pattern searches it anew for each entry.
  std::string grammar;
};

TEST_F(RembicGrammar, NamesEveryBuiltinOfTheTableAndNothingElse) {
  const std::regex call = Pattern("builtin-call");
  // The table ends with an entry whose id is 0.
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    std::smatch match;
    // Kept in a named variable because the match results point into the searched string, which has
    // to outlive them.
    const std::string text = std::string("(") + entry->name + " 1)";
    ASSERT_TRUE(std::regex_search(text, match, call)) << entry->name;
    // The second group holds the function name. Comparing it in full catches a shorter name
    // matching at the start of a longer one, such as "+" taken out of "+=".
    EXPECT_EQ(match[2].str(), entry->name);
    std::string lower = text;
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(std::regex_search(lower, call)) << lower;
  }
  // The name must be whole and stand first after the parenthesis: "sinx" and "(x +)" are refused.
  // A space after the parenthesis is allowed, and so is another parenthesis straight after the
  // name, as in "(sin(".
  for (const char* text : {"(min 1)", "(sinx 1)", "(+= $x", "( wrap 1)", "(sin(", "(x +)"}) {
    const bool builtin = std::string(text) == "(+= $x" || std::string(text) == "( wrap 1)" ||
                         std::string(text) == "(sin(";
    EXPECT_EQ(std::regex_search(std::string(text), call), builtin) << text;
  }
}

TEST_F(RembicGrammar, KnowsTheVariablesAndBlocksOfTheModule) {
  const std::regex variable = Pattern("module-variable");
  // The whole word has to match here; a search would find "$srcX" inside "$srcXY" and accept it.
  // Numbered names stop at 14, so "$x14" is known and "$x15" is not.
  for (const char* known : {"$srcX", "$SRCX", "$value", "$x14", "$fade0", "$numParticles",
                            "$midTreble", "$useBlendType", "$pi"}) {
    EXPECT_TRUE(std::regex_match(std::string(known), variable)) << known;
  }
  for (const char* other : {"$srcXY", "$x15", "$foo", "$angle"}) {
    EXPECT_FALSE(std::regex_match(std::string(other), variable)) << other;
  }
  const std::regex declaration = Pattern("declaration");
  std::smatch match;
  // Known block names land in the third group and other names in the fourth, which lets an editor
  // colour a misspelt block differently. A group that took no part in the match reads as an empty
  // string, so "mvoe" must leave the third one empty.
  const std::string known = "(declare newFrame (set", typo = "(DECLARE mvoe 1)";
  ASSERT_TRUE(std::regex_search(known, match, declaration));
  EXPECT_EQ(match[3].str(), "newFrame");
  ASSERT_TRUE(std::regex_search(typo, match, declaration));
  EXPECT_EQ(match[3].str(), "");
  EXPECT_EQ(match[4].str(), "mvoe");
}

}  // namespace

namespace {

// The table of plausible mistakes (tests/script/mistakes/mistakes.txt): each one the table says
// is caught gets the message that names its cause, from rembic check, or from --probe where only
// running the script shows it.
TEST_F(RembicTool, CatchesTheMistakesOfTheTable) {
  const std::string folder = std::string(RAVLO_SOURCE_DIR) + "/tests/script/mistakes";
  std::istringstream table(ReadFile(folder + "/mistakes.txt"));
  int rows = 0;
  for (std::string row; std::getline(table, row);) {
    if (row.empty() || row[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream split(row);
    for (std::string cell; std::getline(split, cell, '|');) {
      const size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos
                          ? ""
                          : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    ASSERT_EQ(cells.size(), 4u) << row;
    ++rows;
    if (cells[1] == "none") continue;
    ASSERT_TRUE(cells[1] == "check" || cells[1] == "probe") << row;
    const std::string file = folder + "/" + cells[0];
    std::vector<std::string> arguments = {"check", file};
    if (cells[1] == "probe") arguments.insert(arguments.begin() + 1, "--probe");
    const ToolRun run = RunTool(directory, arguments);
    EXPECT_NE(run.err.find(cells[2]), std::string::npos) << cells[0] << ": " << cells[3] << "\n"
                                                         << run.err;
  }
  EXPECT_GT(rows, 0);
}

}  // namespace
