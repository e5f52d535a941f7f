// One run of ravlo-play: the window, the sound, the module, and the loop that drives them.
#pragma once

#include <string>
#include <vector>

#include "host/common/host_query.h"
#include "host/common/script_notices.h"
#include "host/play/play_audio.h"
#include "host/play/mpris_titles.h"
#include "host/play/play_desktop.h"
#include "host/play/play_live.h"
#include "host/play/play_options.h"
#include "host/play/play_overlay.h"
#include "host/play/play_window.h"
#include "module/module_record.h"

struct PlaySession {
  PlayOptions options;
  PlayWindow window;
  PlayAudio audio;
  HostTitles titles;
  MprisTitles mpris;  // the desktop player's song, for a capture source
  ScriptNoticeLog notices;
  LiveState live;
  PlayOverlay overlay;
  ModuleRecord* record = nullptr;
  std::string settingsPath;
  WindowPlace place;        // where the window opened, and then where it is
  std::string placePath;    // where that is remembered; empty: nowhere
  std::string capturePath;  // where the capture source chosen with I is remembered
  // Space freezes the picture: the module's last frame, kept here, is shown until Space again.
  bool paused = false;
  std::vector<uint32_t> frozen;
  bool screenshotWanted = false;  // F12: the next frame is written to the pictures folder
  std::string temporary;
  long long frames = 0;        // drawn
  long long hiddenFrames = 0;  // frame times that went by while the window could not be seen
  // The frames the target rate asked for that were not drawn (from the first frame to the last).
  long long droppedFrames = 0;
  double drawingSeconds = 0;                     // from the first frame's start to the last's
  double renderSeconds = 0, presentSeconds = 0;  // the module's frame with the overlay; the window
  int heardPeak = 0;          // the loudest waveform sample the module was given, 0..128
  std::string errorInWindow;  // the last error a read-back of the window showed, box and text
};

// Everything up to the first frame: sound, window, titles, settings, the scripts folder and the
// started module. False with the reason printed.
bool SetUpSession(PlaySession* s);
// Frames until the time is up, the song ended or the user quit.
void RunSession(PlaySession* s);
// Writes the settings, stops the module, closes the window and removes the work folder.
void TearDownSession(PlaySession* s);
// Ends the process with the status at once, the sound device left to the system to close.
[[noreturn]] void EndPlayProcess(int status);
