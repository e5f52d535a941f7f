// Script errors printed once each, with a count of repeats.
#include "host/common/script_notices.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

// Distinct notices kept; more are counted together. A bad script can produce a new text per
// pixel (a value in the message), and the log must not grow without bound.
constexpr size_t kMostDistinctNotices = 1000;

// The notice's text on one line: its line breaks (the reason comes after a blank line) become ": ".
std::string OneLine(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') {
      line += text[i];
      continue;
    }
    while (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
    if (i + 1 < text.size()) line += ": ";
  }
  return line;
}

void LogNotice(const char* title, const char* text, void* context) {
  ScriptNoticeLog* log = static_cast<ScriptNoticeLog*>(context);
  std::string t = title != nullptr ? title : "";
  std::string x = text != nullptr ? text : "";
  for (ScriptNotice& notice : log->notices) {
    if (notice.title == t && notice.text == x) {
      ++notice.count;
      return;
    }
  }
  if (log->notices.size() >= kMostDistinctNotices) {
    ++log->dropped;
    return;
  }
  log->notices.push_back({t, x, 1});
  if (log->beforeEachLine) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "%s: %s\n", t.c_str(), OneLine(x).c_str());
}

void EchoOwnLine(const char* text, void*) {
  std::fputs("\r\033[K", stderr);
  std::fputs(text, stderr);
}

}  // namespace

void InstallScriptNoticeLog(ScriptNoticeLog* log) {
  PlatformSetWarningHandler(LogNotice, log);
  if (log->beforeEachLine) PlatformSetEchoHandler(EchoOwnLine, nullptr);
}

void PrintScriptNoticeSummary(const ScriptNoticeLog& log) {
  for (const ScriptNotice& notice : log.notices) {
    if (notice.count < 2) continue;
    std::fprintf(stderr, "%s: %s (%lld times)\n", notice.title.c_str(),
                 OneLine(notice.text).c_str(), notice.count);
  }
  if (log.dropped > 0)
    std::fprintf(stderr, "%lld further script errors were not shown\n", log.dropped);
}
