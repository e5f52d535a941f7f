// The editor's checks, run in the page's worker so that no compile holds up a frame: a script
// text is compiled as the module compiles a library file, and a script that compiles gets the
// warnings "rembic check" gives (the checker's own code, built into the page). The names the
// editor highlights come from the same places as the editor grammar's: the built-in table and
// the names the kinds' bindings look up.
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/rembic/check_kinds.h"
#include "host/rembic/check_warnings.h"
#include "script/builtins.h"
#include "script/errors.h"
#include "script/script.h"

namespace {

// The worker's scripts are written here before they are compiled; the compiler reads files.
constexpr char kCheckFile[] = "/check-script";

struct CheckState {
  std::string lines;  // "LINE:e:MESSAGE" per compile error, "LINE:w:MESSAGE" per warning
  std::string names;  // the editor's names, built once
};
CheckState check;

void HearCompileError(const ScriptErrorReport& report, void*) {
  if (report.kind != ScriptErrorKind::Compile) return;
  check.lines += std::to_string(report.line) +
                 ":e:" + (report.message != nullptr ? report.message : "") + "\n";
}

bool WriteText(const char* text) {
  FILE* file = std::fopen(kCheckFile, "wb");
  if (file == nullptr) return false;
  const std::string body = text;
  const bool written = std::fwrite(body.data(), 1, body.size(), file) == body.size();
  return std::fclose(file) == 0 && written;
}

const CheckKind* KindAt(int32_t kind) {
  static const std::vector<CheckKind> kinds = AllCheckKinds();
  return kind >= 0 && kind < static_cast<int32_t>(kinds.size()) ? &kinds[kind] : nullptr;
}

const KindNames& NamesOf(int32_t kind) {
  static std::vector<KindNames> learnt;
  if (learnt.empty())
    for (const CheckKind& k : AllCheckKinds()) learnt.push_back(LearnKindNames(k));
  return learnt[static_cast<size_t>(kind)];
}

void AddWarnings(Script* script, int32_t kind) {
  for (const CheckWarning& warning : FindWarnings(script, KindAt(kind), &NamesOf(kind)))
    check.lines += std::to_string(warning.line) + ":w:" + warning.message + "\n";
}

}  // namespace

extern "C" {

// Compiles text as a script of the kind and checks it. Returns the compile errors and the
// warnings as lines, and the milliseconds the compile took on the first line ("ms N").
EMSCRIPTEN_KEEPALIVE const char* ravlo_check_script(int32_t kind, const char* text) {
  check.lines.clear();
  if (KindAt(kind) == nullptr || text == nullptr || !WriteText(text)) {
    check.lines = "ms 0\n0:e:the script could not be checked\n";
    return check.lines.c_str();
  }
  const auto started = std::chrono::steady_clock::now();
  SetScriptErrorHook(HearCompileError, nullptr);
  Script* script = CompileScript(kCheckFile);
  SetScriptErrorHook(nullptr, nullptr);
  std::remove(kCheckFile);
  const auto took = std::chrono::steady_clock::now() - started;
  if (script == nullptr && check.lines.empty()) check.lines = "0:e:the script does not compile\n";
  if (script != nullptr) {
    AddWarnings(script, kind);
    FreeScript(script);
  }
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  check.lines = "ms " + std::to_string(ms) + "\n" + check.lines;
  return check.lines.c_str();
}

// The names the editor highlights, a line each: "builtin NAME", "variable KIND NAME" and
// "block KIND NAME", KIND the kind's number.
EMSCRIPTEN_KEEPALIVE const char* ravlo_language_names() {
  if (!check.names.empty()) return check.names.c_str();
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry)
    check.names += std::string("builtin ") + entry->name + "\n";
  for (int32_t kind = 0; KindAt(kind) != nullptr; ++kind) {
    for (const std::string& name : NamesOf(kind).variables)
      check.names += "variable " + std::to_string(kind) + " " + name + "\n";
    for (const std::string& name : NamesOf(kind).blockOrder)
      check.names += "block " + std::to_string(kind) + " " + name + "\n";
  }
  return check.names.c_str();
}

}  // extern "C"
