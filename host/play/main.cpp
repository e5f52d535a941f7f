// ravlo-play: Ravlo live in a window, on the real clock, with the audio that is being heard, and
// keys that steer it (play_live.h). A click is OnClick, resizing the window changes the frame
// size, F toggles full screen, Esc or closing the window quits.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "host/common/host_files.h"
#include "host/common/input_files.h"
#include "host/common/option_values.h"
#include "host/common/printable_text.h"
#include "host/common/script_marks.h"
#include "host/common/settings_file.h"
#include "host/play/alsa_quiet.h"
#include "host/play/play_audio.h"
#include "host/play/play_session.h"

namespace {

bool Refuse(const std::string& message) {
  std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(message).c_str());
  return false;
}

// The paths made absolute and checked before anything starts: the settings file must be usable,
// a watched file's folder must exist, and neither the settings nor the marks file beside them
// (which the live keys write) may be the song or a script.
bool CheckPaths(PlayOptions* o) {
  std::string base = CurrentDirectory();
  o->audioPath = AbsolutePath(o->audioPath, base);
  o->settingsPath = AbsolutePath(o->settingsPath, base);
  o->watchFile = AbsolutePath(o->watchFile, base);
  o->scriptsDir = AbsolutePath(o->scriptsDir, base);
  std::string error;
  if (!CheckSettingsPath(o->settingsPath, &error)) return Refuse(error);
  if (!o->watchFile.empty() && !IsFolder(ParentFolder(o->watchFile)))
    return Refuse("cannot watch " + o->watchFile + ": its folder does not exist");
  InputFiles inputs;
  AddInputFile(&inputs, o->audioPath, "--audio");
  AddScriptFolders(&inputs, o->scriptsDir);
  std::string clash = OutputClash(inputs, o->settingsPath, "--settings");
  std::string marks =
      ScriptMarksPath(o->settingsPath.empty() ? DefaultSettingsPath() : o->settingsPath);
  if (clash.empty() && ParentFolder(marks) != ".")
    clash = OutputClash(inputs, marks, "the marks file");
  return clash.empty() || Refuse(clash);
}

}  // namespace

int main(int argc, char** argv) {
  PlaySession s;
  PlayParse parsed = ParsePlayOptions(argc, argv, &s.options);
  if (parsed != PlayParse::kRun) return parsed == PlayParse::kHelp ? 0 : 2;
  PlayOptions& o = s.options;
  // The log is read line by line as it comes, by a person or a test that waits on it.
  if (o.log) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!CheckPaths(&o)) return 1;
  QuietAlsaMessages();
  std::string driverProblem = PrepareAudioDriver();
  if (!driverProblem.empty()) {
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(driverProblem).c_str());
    s.audio.demoReason = driverProblem.substr(0, driverProblem.find(';'));
  }
  if (SDL_Init(SDL_INIT_AUDIO | (o.listDevices ? 0 : SDL_INIT_VIDEO)) != 0) {
    std::fprintf(stderr, "ravlo-play: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  if (o.listDevices) {
    if (driverProblem.empty())
      ListCaptureDevices();
    else
      ListNoCaptureDevices(s.audio.demoReason);
    SDL_Quit();
    return 0;
  }
  bool ready = SetUpSession(&s);
  if (ready) RunSession(&s);
  TearDownSession(&s);
  EndPlayProcess(ready ? 0 : 1);
}
