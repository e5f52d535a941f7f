// ravlo-play's command line.
#pragma once

#include <string>
#include <vector>

#include "host/common/setting_overrides.h"

// A window side beyond this is more than any display shows and more than SDL's renderers take
// as a texture side; the help gives the bound.
constexpr int kLargestWindowSide = 8192;

struct ScriptedEvent {
  double at;  // seconds after start
  std::string what;
};

struct PlayOptions {
  std::string audioPath, device, scriptsDir, settingsPath, title, artist;
  std::string followPlayer;  // --follow-player NAME: the desktop player whose song is the title
  bool titleGiven = false, artistGiven = false, listDevices = false, fullscreen = false;
  bool debugScripts = false, log = false, favouritesOnly = false, debug = false;
  bool watch = false;
  bool fullSize = false;    // --full-size: the frame is the window's size, not scaled up
  bool sizeGiven = false;   // --size or --fullscreen: the remembered window place is not used
  int display = -1;         // --display N: the display the window opens (and goes full screen) on
  bool frameClock = false;  // --frame-clock: time moves one frame time a frame (for tests)
  std::string watchFile;    // with --watch FILE: the one file watched
  int width = 800, height = 600, fps = 60;
  double seconds = -1;
  std::vector<ScriptedEvent> events;
  SettingOverrides overrides;  // --set, --no-titles, --particle-chance
};

enum class PlayParse { kRun, kHelp, kError };  // kHelp: --help or --version, answered

// Parses the arguments; paths stay as given. On kError one line has been printed on stderr.
PlayParse ParsePlayOptions(int argc, char** argv, PlayOptions* options);

// The window size a "resize=WxH" event asks for; false when the text is not one.
bool ParseResizeEvent(const std::string& what, int* width, int* height);
// The key a "key=K" event presses: a letter (a capital one with Shift), f1, f12, space or escape.
bool ParseKeyEvent(const std::string& what, int* key, bool* shift);
