// ravlo-play's live controls: the keys that steer the module (next, previous, lock, ban,
// favourite, random cut, help), the favourites and bans file, and the script author's watch.
// Every action changes the module's state between frames, so it shows on the next frame.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "host/common/script_marks.h"
#include "host/play/script_watch.h"
#include "library/script_library.h"

struct LiveState {
  ScriptMarks marks;
  std::string marksPath;
  bool favouritesOnly = false;
  bool log = false;
  // The scripts each kind has shown, oldest first, for "previous".
  std::vector<const Script*> history[kScriptKindCount];
  char prefix = 0;  // 'l', 'b' or 's' while waiting for the kind key that completes the action
  bool helpShown = false;
  std::string message;  // the last action's outcome, shown for a few seconds
  Uint32 messageUntil = 0;
  // The script author's side: the watch, the scripts it installed, and the error to show.
  bool watching = false;
  ScriptWatch watch;
  std::vector<std::string> watchedNames;
  std::vector<std::string> watchedPaths;  // the full path of each, as last compiled
  std::string errorText;
  std::string lastScriptsLine;
  // The scripts the module took out of the rotation for running out of work, as they were seen.
  std::vector<const Script*> retired;
  std::vector<std::string> retiredMarks;
  // The particle scripts running, in the order they were started: the newest is the kind's
  // current script (the slots' own phases change far more often than the schedule starts one).
  std::vector<const Script*> particlesStarted;
};

// Reads the marks file beside the settings file and leaves the banned scripts out. A damaged
// file is moved aside (to FILE.damaged) so that the next save cannot lose what it held.
void StartLiveState(LiveState* live, const std::string& settingsPath, bool favouritesOnly,
                    bool log);
// Starts the watch of the four script folders (the folders a joined library links to, and the
// user's script folders, also those made later), or of the one file when it is given; says on
// standard error (and in the log) which absolute folders it watches.
bool StartLiveWatch(LiveState* live, const std::string& onlyFile, std::string* error);
void StopLiveState(LiveState* live);

// One line of the --log output on standard output, its control characters shown as escapes
// like every text the tools print, so a script or file name cannot act on the terminal.
void PrintLogLine(const std::string& line);
// Shows the text in the window for a few seconds (and with --log in the log as "action: TEXT").
void SayInWindow(LiveState* live, const std::string& text);
// A key pressed in the window; true when it was one of the live keys.
bool HandleLiveKey(LiveState* live, SDL_Keycode key, Uint16 modifiers);
// Once a frame, before rendering: the watch's saves, and the scripts each kind shows now.
void UpdateLiveState(LiveState* live);

// The script a kind shows now: for particles the newest one started of those still running.
const Script* LiveCurrentScript(const LiveState& live, ScriptKind kind);
// The current script of a kind as the overlay and the log name it ("Moves/spiral.rms"), with its
// marks; "-" when there is none.
std::string CurrentScriptLabel(const LiveState& live, ScriptKind kind, bool withMarks);
