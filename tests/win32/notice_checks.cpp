// Script debugging on the Windows module: the compile errors of the scan and the runtime errors of
// a script reach the notice with the exact titles and texts, and the listing takes exactly the
// files whose names end in the kind's extension. The test variant hands the notices to the host
// instead of showing message boxes. The host builds the script folders itself in a temporary
// folder.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "tests/win32/frame_run.h"
#include "tests/win32/host_checks.h"

namespace {

struct ScriptFile {
  const char* path;  // relative to the temporary folder; a null text makes a folder
  const char* text;
};
// Windows line ends on purpose: the module reads script files in text mode.
const ScriptFile kNoticeScripts[] = {
    {"Moves", nullptr},
    {"Moves\\good.rms", "(declare move (set $srcX (* $x 0.9)))\r\n"},
    {"Moves\\broken.rms", "(declare init\r\n  (set $a 1))\r\n(declare move (frobnicate $a))\r\n"},
    {"Moves\\LOUD.RMS", "(declare move (set $x (nosuch 1)))\r\n"},
    {"Moves\\trap.rmsx", "(declare move (trapped))\r\n"},  // its 8.3 alias matches *.rms
    {"Moves\\old.rms", nullptr},                           // a folder, skipped
    {"Color", nullptr},
    {"Color\\divide.rcs", "(declare color (set $r (/ 1 $zero)))\r\n"},
};

const char kDebugSettings[] = "[ravlo]\r\nDebug Scripts (True-False)=True\r\n";

struct Notice {
  char title[64];
  char text[512];
};
struct NoticeLog {
  int compileErrors, runtimeErrors, otherTitles;
  Notice compile[8];
  Notice firstRuntime;
};
NoticeLog noticeLog;

void CopyText(char* to, size_t size, const char* from) {
  std::snprintf(to, size, "%s", from != nullptr ? from : "(null)");
}

void CatchNotice(const char* title, const char* text, void* context) {
  NoticeLog* log = static_cast<NoticeLog*>(context);
  Notice* kept = nullptr;
  if (std::strcmp(title, "Rembic Compile Error") == 0) {
    if (log->compileErrors < 8) kept = &log->compile[log->compileErrors];
    ++log->compileErrors;
  } else if (std::strcmp(title, "Rembic Runtime Error") == 0) {
    if (log->runtimeErrors == 0) kept = &log->firstRuntime;
    ++log->runtimeErrors;
  } else {
    ++log->otherTitles;
  }
  if (kept == nullptr) return;
  CopyText(kept->title, sizeof kept->title, title);
  CopyText(kept->text, sizeof kept->text, text);
}

bool WriteScripts(const TempFolder& folder) {
  for (const ScriptFile& file : kNoticeScripts) {
    char path[MAX_PATH];
    if (!TempFilePath(folder, file.path, path)) return false;
    if (file.text == nullptr ? !CreateDirectoryA(path, nullptr) : !WriteTextFile(path, file.text))
      return false;
  }
  return true;
}

// The number of compile notices whose text begins with the prefix; *first receives the first one.
int CompileErrorsNaming(const char* prefix, const Notice** first = nullptr) {
  int count = 0;
  for (int i = 0; i < noticeLog.compileErrors && i < 8; ++i) {
    if (std::strncmp(noticeLog.compile[i].text, prefix, std::strlen(prefix)) != 0) continue;
    if (count++ == 0 && first != nullptr) *first = &noticeLog.compile[i];
  }
  return count;
}

void CheckNotices() {
  for (int i = 0; i < noticeLog.compileErrors && i < 8; ++i)
    std::printf("  notice: %s\n", noticeLog.compile[i].text);
  const Notice* broken = nullptr;
  CompileErrorsNaming("Script: broken.rms\nLine: 3\n\n", &broken);
  Check(broken != nullptr && std::strstr(broken->text, "Invalid function 'frobnicate'") != nullptr,
        "compile error with file, line and message", "%d compile notices", noticeLog.compileErrors);
  Check(CompileErrorsNaming("Script: LOUD.RMS\nLine: 1\n\n") == 1,
        "upper-case extensions are listed", "no notice for LOUD.RMS");
  Check(CompileErrorsNaming("Script: trap.rmsx") == 0 &&
            CompileErrorsNaming("Script: old.rms") == 0 && noticeLog.compileErrors == 2,
        "only files ending in the extension are compiled", "%d compile notices",
        noticeLog.compileErrors);
  Check(noticeLog.runtimeErrors > 0 && std::strcmp(noticeLog.firstRuntime.text,
                                                   "Sciprt: divide.rcs\n\nDivide by Zero (/)") == 0,
        "runtime error with the script's name", "%d runtime notices, first \"%s\"",
        noticeLog.runtimeErrors, noticeLog.runtimeErrors > 0 ? noticeLog.firstRuntime.text : "");
  Check(noticeLog.otherTitles == 0, "no notices of other kinds", "%d others",
        noticeLog.otherTitles);
}

// Debugging is read before the start, as a host that reads its settings first does, so that the
// scan's compile errors are reported.
void RunWithDebugging(const LoadedModule& module, const char* settingsPath) {
  auto useHostClock = ModuleExport<void(RAVLO_CDECL*)(uint32_t)>(module, "RavloTestUseHostClock");
  auto catchWarnings =
      ModuleExport<void(RAVLO_CDECL*)(WarningHandler, void*)>(module, "RavloTestCatchWarnings");
  if (useHostClock == nullptr || catchWarnings == nullptr) {
    Check(false, "test variant", "the module has no test exports");
    return;
  }
  catchWarnings(CatchNotice, &noticeLog);
  useHostClock(5000);
  ModuleRecord* record = module.QueryModule();
  record->ReadSettings(settingsPath);
  record->StartModule();
  GuardedFrame frame;
  AudioFrame audio;
  if (!MakeGuardedFrame(&frame, 64, 48, 64)) return;
  for (int32_t i = 0; i < 3; ++i) {
    FillTestAudio(i, &audio);
    record->RenderFrame(frame.pixels, frame.width, frame.height, frame.pitch, &audio);
  }
  FreeGuardedFrame(&frame);
}

}  // namespace

int RunNoticeChecks(const char* modulePath) {
  LoadedModule module;
  if (!LoadModuleFile(modulePath, &module) || module.QueryModule == nullptr) {
    Check(false, "LoadLibrary of the test variant", "error %lu", GetLastError());
    return 1;
  }
  TempFolder folder;
  char settingsPath[MAX_PATH];
  char previousDirectory[MAX_PATH];
  GetCurrentDirectoryA(sizeof previousDirectory, previousDirectory);
  const bool ready = MakeTempFolder(&folder) && WriteScripts(folder) &&
                     TempFilePath(folder, "ravlo.ini", settingsPath) &&
                     WriteTextFile(settingsPath, kDebugSettings) &&
                     SetCurrentDirectoryA(folder.path);
  Check(ready, "script folders in a temporary folder", "cannot write them");
  if (ready) RunWithDebugging(module, settingsPath);
  if (ready) CheckNotices();
  SetCurrentDirectoryA(previousDirectory);
  FreeLibrary(module.handle);
  RemoveTempFolder(folder);
  return CheckFailures() != 0 ? 1 : 0;
}
