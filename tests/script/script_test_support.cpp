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
    const size_t split = error.message.find("\n\n");
    reasons.push_back(split == std::string::npos ? error.message : error.message.substr(split + 2));
  }
  return reasons;
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rembic-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::Write(const std::string& name, const std::string& contents) const {
  const std::string file = path_ + "/" + name;
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    ADD_FAILURE() << "cannot write " << file;
    return file;
  }
  std::fwrite(contents.data(), 1, contents.size(), out);
  std::fclose(out);
  return file;
}

Script* CompileText(const std::string& text) {
  SetInternalSource(text.c_str());
  return CompileScript(nullptr);
}
