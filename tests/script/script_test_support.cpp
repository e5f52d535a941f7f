/*
 * Gives each test a known start and records reported errors through a hook that holds the log's
 * address until the destructor removes it, so only one log can listen at a time.
 */
#include "tests/script/script_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/random.h"
#include "script/reader.h"

namespace {

void Collect(const ScriptErrorReport& report, void* context) {
  auto* log = static_cast<ScriptErrorLog*>(context);
  log->errors.push_back({report.kind, report.line, report.message, report.noticeText});
}

}  // namespace

ScriptErrorLog::ScriptErrorLog() {
  ResetScriptState();
  SeedRandom(1);
  SetScriptErrorHook(Collect, this);
}

ScriptErrorLog::~ScriptErrorLog() { SetScriptErrorHook(nullptr, nullptr); }

std::vector<std::string> ScriptErrorLog::RuntimeReasons() const {
  std::vector<std::string> reasons;
  for (const HeardError& error : errors) {
    if (error.kind != ScriptErrorKind::Runtime) continue;
    // The reason starts after the first blank line; a message without one is kept whole.
    const size_t split = error.message.find("\n\n");
    reasons.push_back(split == std::string::npos ? error.message : error.message.substr(split + 2));
  }
  return reasons;
}

Script* CompileText(const std::string& text) {
  SetInternalSource(text.c_str());
  return CompileScript(nullptr);
}
