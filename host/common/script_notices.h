// The hosts' notice display for script errors: each distinct notice is printed once, on standard
// error, and repeats are only counted, so that an error in a per-pixel script does not flood the
// terminal. A summary with the counts is printed at the end of the run.
#pragma once

#include <string>
#include <vector>

struct ScriptNotice {
  std::string title;
  std::string text;
  long long count;
};

struct ScriptNoticeLog {
  std::vector<ScriptNotice> notices;
  long long dropped = 0;        // notices not kept because the log was full
  bool beforeEachLine = false;  // when set, a progress line is cleared before a notice is printed
};

// Installs the log as the platform's warning handler, and, when a progress line is on the
// terminal, an ECHO handler that clears that line before a script's output.
void InstallScriptNoticeLog(ScriptNoticeLog* log);
// Prints the repeat counts of notices seen more than once; nothing when there were none.
void PrintScriptNoticeSummary(const ScriptNoticeLog& log);
