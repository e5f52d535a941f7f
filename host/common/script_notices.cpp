// Script errors printed once each, with a count of repeats.
#include "host/common/script_notices.h"

#include <cstdio>

#include "host/common/printable_text.h"
#include "platform/platform.h"

namespace {

// Distinct notices kept; more are counted together. A bad script can produce a new text per
// pixel (a value in the message), and the log must not grow without bound.
constexpr size_t kMostDistinctNotices = 1000;

// The notice's text on one line: the line breaks between its parts (before "Line: " and the blank
// line before the reason) become ": "; anything else a terminal would act on, a line break in a
// script's name included, is shown as an escape, so the name reads as what it is.
std::string OneLine(const std::string& text) {
  std::string line, part;
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    int newlines = 0;
    while (end < text.size() && (text[end] == '\n' || text[end] == '\r'))
      newlines += text[end++] == '\n' ? 1 : 0;
    const bool betweenParts = newlines >= 2 || text.compare(end, 6, "Line: ") == 0;
    if (end == i || !betweenParts) {
      part.append(text, i, end == i ? 1 : end - i);
      i = end == i ? i + 1 : end;
      continue;
    }
    line += PrintableText(part) + (end < text.size() ? ": " : "");
    part.clear();
    i = end;
  }
  return line + PrintableText(part);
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
  std::fprintf(stderr, "%s: %s\n", PrintableText(t).c_str(), OneLine(x).c_str());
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
    std::fprintf(stderr, "%s: %s (%lld times)\n", PrintableText(notice.title).c_str(),
                 OneLine(notice.text).c_str(), notice.count);
  }
  if (log.dropped > 0)
    std::fprintf(stderr, "%lld further script errors were not shown\n", log.dropped);
}
