/*
 * Compiles a script's text in memory and turns what comes of it into records for the caller to
 * print or send on. A failed compile gives the error first and then notes on its likely causes,
 * found in the text alone since there is no script to look at. A good compile gives warnings,
 * drawn from both the text and the compiled script, which is freed once they are gathered. The
 * script error hook is shared state: it is set just before the compile and cleared right after.
 */
#include "host/rembic/check_file.h"

#include <cstdio>
#include <map>

#include "host/rembic/check_kinds.h"
#include "host/rembic/check_probe.h"
#include "host/rembic/check_source.h"
#include "host/rembic/check_warnings.h"
#include "script/compiler.h"
#include "script/errors.h"
#include "script/script.h"

namespace {

// The first compile error of the current compile, as the hook heard it.
struct HeardError {
  bool heard = false;
  int line = 0;
  std::string message;
};

void HearCompileError(const ScriptErrorReport& report, void* context) {
  auto* heard = static_cast<HeardError*>(context);
  // Later errors may only follow from the first, so once one is held the rest are dropped.
  if (report.kind != ScriptErrorKind::Compile || heard->heard) return;
  heard->heard = true;
  heard->line = report.line;
  heard->message = report.message;
}

void Add(std::vector<CheckRecord>& records, Severity severity,
         const std::vector<CheckWarning>& found, int upToLine) {
  for (const CheckWarning& warning : found) {
    if (upToLine == 0 || warning.line <= upToLine) {
      records.push_back({warning.line, severity, warning.message});
    }
  }
}

// After a compile error: where the unclosed bracket is (when more open than close, whatever error
// the compiler met first), and the lines up to the error whose characters or comments the reader
// took otherwise than the author meant.
void AddErrorNotes(const std::string& text, int line, std::vector<CheckRecord>& records) {
  const std::vector<SourceWord> words = ReadSourceWords(text);
  const SourceWord* open = UnclosedBracket(words);
  // This note skips the line limit that the other causes get below.
  if (open != nullptr) {
    records.push_back(
        {open->line, Severity::Note, "the '" + open->text + "' here is never closed"});
  }
  const std::vector<CheckWarning> comments = CommentStyleFindings(text);
  std::vector<CheckWarning> causes = comments;
  for (CheckWarning& found : LookAlikeFindings(text)) causes.push_back(found);
  // A skipped word explains an error of its own line only ("Not enough arguments").
  for (CheckWarning& found : SkippedWordWarnings(words, comments)) {
    if (found.line == line) causes.push_back(found);
  }
  SortWarnings(causes);
  Add(records, Severity::Note, causes, line);
}

std::vector<CheckWarning> WarningsOf(const std::string& name, const std::string& text,
                                     Script* script, const CheckOptions& options) {
  const CheckKind* kind = KindOfPath(name);
  // A path of no known kind leaves both kind and names null, and the general checks still run.
  const KindNames* names = kind != nullptr ? &NamesOf(*kind) : nullptr;
  std::vector<CheckWarning> warnings = FindWarnings(script, kind, names);
  const std::vector<CheckWarning> comments = CommentStyleFindings(text);
  for (const CheckWarning& warning : comments) warnings.push_back(warning);
  for (CheckWarning& warning : LookAlikeFindings(text)) warnings.push_back(warning);
  for (CheckWarning& warning : SkippedWordWarnings(ReadSourceWords(text), comments)) {
    warnings.push_back(warning);
  }
  // The probe needs a kind to run the script as, and at least one block to run.
  if (options.probe && kind != nullptr && script->blockCount > 0) {
    for (CheckWarning& warning : ProbeScript(script, *kind)) warnings.push_back(warning);
  }
  SortWarnings(warnings);
  return warnings;
}

}  // namespace

const KindNames& NamesOf(const CheckKind& kind) {
  static std::map<ScriptKind, KindNames> learnt;
  auto found = learnt.find(kind.kind);
  // Inserting into a std::map moves no other entry, so references returned earlier stay valid as
  // more kinds are learnt.
  if (found == learnt.end()) found = learnt.emplace(kind.kind, LearnKindNames(kind)).first;
  return found->second;
}

Script* CompileText(const std::string& text, const char* name, int* line, std::string* message) {
  HeardError heard;
  SetScriptErrorHook(HearCompileError, &heard);
  // An empty buffer cannot be opened in memory; it is the empty script all the same.
  std::string source = text.empty() ? std::string("\n") : text;
  // The stream reads straight from source's buffer, so source has to outlive it.
  FILE* stream = fmemopen(source.data(), source.size(), "r");
  Script* script = stream != nullptr ? CompileScriptStream(stream, name) : nullptr;
  if (stream != nullptr) std::fclose(stream);
  // The hook holds the address of the local heard, so it must be cleared before returning.
  SetScriptErrorHook(nullptr, nullptr);
  if (script == nullptr) {
    *line = heard.line;
    *message = heard.heard ? heard.message : "Out of memory";
  }
  return script;
}

std::vector<CheckRecord> CheckScriptText(const std::string& name, const std::string& text,
                                         const CheckOptions& options) {
  std::vector<CheckRecord> records;
  int line = 0;
  std::string message;
  Script* script = CompileText(text, name.c_str(), &line, &message);
  if (script == nullptr) {
    records.push_back({line, Severity::Error, message});
    AddErrorNotes(text, line, records);
    return records;
  }
  if (options.warnings) Add(records, Severity::Warning, WarningsOf(name, text, script, options), 0);
  // The records hold their own strings, so they outlive the script.
  FreeScript(script);
  return records;
}

const char* SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Note:
      return "note";
  }
  // Reached only by a value outside the enum.
  return "note";
}
