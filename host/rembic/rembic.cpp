// rembic: checks Rembic script files and evaluates expressions without a host, on the module's
// own compiler and evaluator.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/host_files.h"
#include "host/common/printable_text.h"
#include "host/common/script_limit.h"

#include "host/rembic/check_file.h"
#include "host/rembic/check_folders.h"
#include "host/rembic/lsp_server.h"
#include "platform/random.h"
#include "script/errors.h"
#include "script/evaluator.h"
#include "script/script.h"

namespace {

// The text holds %.17g, so it has to be passed as an argument of "%s" and not as the format
// itself; printf would otherwise look for a double.
const char kUsage[] =
    "usage: rembic check [-W none|all] [--werror] [--probe] FILE|FOLDER...\n"
    "       rembic eval [--seed N] EXPR...\n"
    "       rembic lsp\n"
    "       rembic --help | --version\n"
    "\n"
    "check  Compiles each Rembic script FILE as the module does. Compile errors are written\n"
    "       to standard error as FILE:LINE: error: MESSAGE (LINE is the reader's line count\n"
    "       when the error was found), whatever the debugScripts setting says, followed by\n"
    "       FILE:LINE: note: lines that point at the likely cause: the '(' or '[' that is\n"
    "       never closed, a comment written with ';', '#' or '/*', an invisible or look-alike\n"
    "       character. A file that compiles is then searched for likely mistakes, each\n"
    "       written as FILE:LINE: warning: MESSAGE. The extension names the kind of script\n"
    "       (.rms move, .rcs color, .rws waveform, .rps particle): blocks the module never\n"
    "       runs for that kind, variables read but never set (or set but never read) that\n"
    "       are not the kind's own, variables read before any block sets them, values stored\n"
    "       and overwritten before they are read, mode flags set where the module does not\n"
    "       look for them, a missing main block. Any file: an empty script, words the\n"
    "       compiler skips ('scale' for '$scale', '0xFF'), an assignment to a number or an\n"
    "       expression, arrays read but never written (or written but never read), a second\n"
    "       block of a name, the comments and characters above. Other extensions get these\n"
    "       only. See docs/rembic.md, \"Checking scripts\".\n"
    "       A FOLDER stands for its .rms, .rcs, .rws and .rps files in name order, or, when\n"
    "       it holds Moves, Color, WaveForm or Particle, for those folders' scripts of their\n"
    "       kind; more scripts of a kind that compile than the module loads (1,024) are said\n"
    "       once, with the names of the files its folder scan leaves out. Names and messages\n"
    "       show control characters as escapes (\\n, \\x1b).\n"
    "       Options may stand anywhere among the files; after -- every word is a file.\n"
    "       -W none    no warnings (-Wnone is the same).\n"
    "       -W all     every warning, the default (-Wall is the same).\n"
    "       --werror   warnings make the exit status 1.\n"
    "       --probe    also runs each script of a known kind briefly on a synthetic beat and\n"
    "                  warns about results the module reads that are NaN, infinite or out of\n"
    "                  range at most probed points, a black palette or one that reads the\n"
    "                  same at every probe, an audio position outside 0..1, a waveform path\n"
    "                  that never leaves one pixel, an answer that the script's UsePolar or\n"
    "                  UseHSV leaves unread, and runtime errors (the frame's work budget\n"
    "                  included).\n"
    "       Exits with status 0 when every file compiles (warnings or not), 1 when one does\n"
    "       not or a FOLDER holds no script (or, with --werror, when there was a warning).\n"
    "eval   Compiles the expressions EXPR... as the body of one block, evaluates it once and\n"
    "       prints the value of the last one with %.17g. The text is read as a file is: each\n"
    "       EXPR is a line of its own, so a // comment ends with its EXPR. Runtime errors go\n"
    "       to standard error, one line each, as the runtime notice reads with its line\n"
    "       breaks shown as spaces.\n"
    "       --seed N   sets the module's random generator state (default 1).\n"
    "       Exits with status 0 when the expressions compiled, else writes\n"
    "       <eval>:LINE: error: MESSAGE to standard error and exits with status 1.\n"
    "lsp    Serves the language server protocol on standard input and output, for editors:\n"
    "       the messages of check (and, a moment after the last change, of --probe) as\n"
    "       diagnostics, hover help for built-ins and the kind's variables, completion, go to\n"
    "       definition and the blocks as symbols. The kind comes from the file's extension.\n"
    "       See docs/editor.md.\n"
    "--help     prints this text.\n"
    "--version  prints the version.\n"
    "\n"
    "Exit status 2 means the command line itself was wrong.\n";

// Runtime notices become one line each: line breaks are shown as spaces.
void PrintRuntimeLine(const char* text) {
  // Line breaks are replaced before PrintableText gets the line, since control characters are
  // shown as escapes there.
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", PrintableText(line).c_str());
}

// Passes over reports of other kinds: Evaluate gets compile errors through CompileText's line and
// message and prints them itself.
void HearRuntimeError(const ScriptErrorReport& report, void*) {
  if (report.kind == ScriptErrorKind::Runtime) PrintRuntimeLine(report.noticeText);
}

// Whether path can be read as a script file, as the module's folder scan takes it: a regular file
// only. A folder would open for reading on POSIX and pass as an empty script, a pipe would hold
// the check up for ever, and a device is no script. Sets *why to say why not.
bool CanReadFile(const char* path, std::string* why) {
  struct stat status;
  if (stat(path, &status) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *why = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
    return false;
  }
  // stat also succeeds on a file the user has no right to read; only opening it brings that out,
  // with the reason in errno.
  FILE* probe = std::fopen(path, "r");
  if (probe == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  std::fclose(probe);
  return true;
}

// Reads in binary so that the bytes reach the checker unchanged. An empty file gives empty text
// and true: inserting no characters marks whole as failed, while the result looks at in alone. A
// failed open sets only failbit, which bad() does not report, so CheckFiles calls CanReadFile
// first.
bool ReadWholeFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  *text = whole.str();
  return !in.bad();
}

// Prints each file's records; the files that compiled go into *compiled.
int CheckFiles(const std::vector<std::string>& files, const CheckOptions& options,
               std::set<std::string>* compiled) {
  // Once 1, the status stays 1: later files that compile do not clear it, and a file that fails
  // does not keep the rest from being checked.
  int status = 0;
  for (const std::string& file : files) {
    const std::string shown = PrintableText(file);
    std::string why, text;
    if (!CanReadFile(file.c_str(), &why) || !ReadWholeFile(file.c_str(), &text)) {
      // why is empty when CanReadFile passed and the read itself failed; errno then supplies the
      // reason.
      if (why.empty()) why = std::strerror(errno);
      std::fprintf(stderr, "%s:0: error: cannot open file: %s\n", shown.c_str(), why.c_str());
      status = 1;
      continue;
    }
    bool failed = false;
    for (const CheckRecord& record : CheckScriptText(file, text, options)) {
      std::fprintf(stderr, "%s:%d: %s: %s\n", shown.c_str(), record.line,
                   SeverityWord(record.severity), PrintableText(record.message).c_str());
      if (record.severity == Severity::Error) failed = true;
      // A warning raises the status only under --werror and does not set failed, so the file still
      // counts as compiled.
      if (record.severity == Severity::Warning && options.werror) status = 1;
    }
    if (failed) status = 1;
    if (!failed) compiled->insert(file);
  }
  return status;
}

// Whether the file of this name in the group's folder compiled in this check.
struct CompiledInFolder {
  // Both pointers are borrowed; what they point to must outlive the ScriptsLeftOut call that uses
  // them.
  const std::string* folder;
  const std::set<std::string>* compiled;
};
bool CompiledThere(const char* name, void* context) {
  const CompiledInFolder& c = *static_cast<const CompiledInFolder*>(context);
  // The set holds paths as CheckFiles was given them, so the lookup needs the same spelling:
  // folder "lib/Moves" and name "spin.rms" look for "lib/Moves/spin.rms".
  return c.compiled->count(*c.folder + "/" + name) > 0;
}

// Each folder group with more scripts that compile than the module loads of a kind, said once.
void TellScriptsLeftOut(const std::vector<ScriptFolderGroup>& groups,
                        const std::set<std::string>& compiled) {
  for (const ScriptFolderGroup& group : groups) {
    CompiledInFolder context{&group.folder, &compiled};
    std::vector<std::string> left =
        ScriptsLeftOut(group.folder.c_str(), group.pattern.c_str(), CompiledThere, &context);
    // The exit status is not touched: scripts left out are a notice, and --werror does not count
    // them as a warning.
    if (!left.empty())
      std::fprintf(stderr, "rembic: %s\n", ScriptsLeftOutLine(group.folder, left).c_str());
  }
}

// Reads one option at arguments[i] (and its value); returns false, after the message, when it is
// not one.
bool ReadCheckOption(int count, char** arguments, int& i, CheckOptions& options) {
  const std::string option = arguments[i];
  if (option == "-W") {
    const std::string level = i + 1 < count ? arguments[i + 1] : "";
    if (level != "none" && level != "all") {
      std::fprintf(stderr, "rembic: -W takes none or all\n");
      return false;
    }
    options.warnings = level == "all";
    // Steps over the value; the ++i of the loop in Check then moves on to the next word. For "-W
    // none a.rms", i goes from 0 to 1 here and then to 2, the file.
    ++i;
  } else if (option == "-Wnone" || option == "-Wall") {
    options.warnings = option == "-Wall";
  } else if (option == "--werror") {
    options.werror = true;
  } else if (option == "--probe") {
    options.probe = true;
  } else {
    std::fprintf(stderr, "rembic: unknown check option: %s\n%s", arguments[i], kUsage);
    return false;
  }
  return true;
}

// Checks each argument in turn: a file as it is, a folder as its script files
// (check_folders.h), after which a kind with more scripts than the module loads is said once.
int CheckArguments(const std::vector<std::string>& arguments, const CheckOptions& options) {
  int status = 0;
  for (const std::string& argument : arguments) {
    // A fresh set for each argument, filled by all of its groups before TellScriptsLeftOut reads
    // it, so that scripts of another argument do not count.
    std::set<std::string> compiled;
    if (!IsFolder(argument)) {
      status |= CheckFiles({argument}, options, &compiled);
      continue;
    }
    std::vector<ScriptFolderGroup> groups = ScriptFolderGroups(argument);
    if (groups.empty()) {
      std::fprintf(stderr,
                   "%s:0: error: the folder holds no script files (.rms, .rcs, .rws, .rps)\n",
                   PrintableText(argument).c_str());
      status = 1;
    }
    for (const ScriptFolderGroup& group : groups)
      status |= CheckFiles(group.files, options, &compiled);
    TellScriptsLeftOut(groups, compiled);
  }
  return status;
}

// Options may stand before, between or after the files and apply to all of them; after "--"
// every word is a file, even one that starts with "-".
int Check(int count, char** arguments) {
  CheckOptions options;
  std::vector<std::string> files;
  bool onlyFiles = false;
  // All words are read before the first file is checked, which is how an option after a file still
  // applies to it. A bad option therefore ends the run with status 2 before any checking.
  for (int i = 0; i < count; ++i) {
    if (!onlyFiles && std::strcmp(arguments[i], "--") == 0) {
      onlyFiles = true;
    } else if (!onlyFiles && arguments[i][0] == '-' && arguments[i][1] != '\0') {
      if (!ReadCheckOption(count, arguments, i, options)) return 2;
    } else {
      // A lone "-" comes here too and is taken as a file name.
      files.push_back(arguments[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "rembic: check needs at least one file\n%s", kUsage);
    return 2;
  }
  return CheckArguments(files, options);
}

// Takes a decimal number up to 4294967295 and leaves *seed alone on failure. errno is cleared
// first because strtoull sets it on overflow but does not reset it on success. The test for "-" is
// needed since strtoull negates instead of refusing: "-18446744073709551615" would come out as 1.
bool ParseSeed(const char* text, uint32_t* seed) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFFFFFFull || text[0] == '-') {
    return false;
  }
  *seed = static_cast<uint32_t>(value);
  return true;
}

// Wraps the words in a block, compiles it, runs it once and frees the script on each way out after
// compiling. Runtime errors are printed by the hook and leave the status at 0; 1 stands for text
// that gave nothing to run, 2 for a wrong command line.
int Evaluate(int count, char** arguments) {
  uint32_t seed = 1;
  int first = 0;
  // --seed counts only as the first word; further on it would be compiled as an expression.
  if (first < count && std::strcmp(arguments[first], "--seed") == 0) {
    if (first + 1 >= count || !ParseSeed(arguments[first + 1], &seed)) {
      std::fprintf(stderr, "rembic: --seed needs a whole number from 0 to 4294967295\n");
      return 2;
    }
    first += 2;
  }
  if (first >= count) {
    std::fprintf(stderr, "rembic: eval needs at least one expression\n%s", kUsage);
    return 2;
  }
  // One expression a line, so that a "//" comment in one ends at its end as in a file.
  std::string source = "(declare eval";
  for (int i = first; i < count; ++i) source += std::string(i == first ? " " : "\n") + arguments[i];
  // The closing parenthesis needs a line of its own, or a // comment in the last word would
  // swallow it.
  source += "\n)";
  int line = 0;
  std::string message;
  Script* script = CompileText(source, "<eval>", &line, &message);
  if (script == nullptr) {
    std::fprintf(stderr, "<eval>:%d: error: %s\n", line, PrintableText(message).c_str());
    return 1;
  }
  SetScriptErrorHook(HearRuntimeError, nullptr);
  if (script->blockCount == 0) {
    FreeScript(script);
    return 1;
  }
  script->name = "<eval>";
  // Seeded right before the evaluation, so that equal seeds start it from the same generator
  // state.
  SeedRandom(seed);
  const double value = EvaluateCall(script, script->blockCalls[0]);
  // 17 significant digits are enough to read the same double back; 0.1 is therefore printed as
  // 0.10000000000000001.
  std::printf("%.17g\n", value);
  FreeScript(script);
  return 0;
}

}  // namespace

// Picks the command by the first word and hands on only what follows it. Help that was asked for
// goes to standard output with status 0; the same text after a mistake goes to standard error with
// status 2.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s", kUsage);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("rembic %s\n", RAVLO_VERSION);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return Check(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "eval") == 0) return Evaluate(argc - 2, argv + 2);
  // Unlike check and eval, lsp takes no further words: with any, argc is not 2 and the usage is
  // printed. 0 and 1 are standard input and output.
  if (argc == 2 && std::strcmp(argv[1], "lsp") == 0) return RunLanguageServer(0, 1);
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}
