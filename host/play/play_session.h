// One run of ravlo-play: the window, the sound, the module, and the loop that drives them.
#pragma once

#include <string>

#include "host/common/flash_guard.h"
#include "host/common/host_query.h"
#include "host/common/script_notices.h"
#include "host/play/play_audio.h"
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
  ScriptNoticeLog notices;
  LiveState live;
  PlayOverlay overlay;
  FlashGuard flashGuard;  // on unless --no-flash-guard or the settings key turn it off
  ModuleRecord* record = nullptr;
  std::string settingsPath;
  std::string temporary;
  long long frames = 0;
  // Frame times that passed without a frame of their own: a frame that came 2.6 frame times after
  // the one before dropped two.
  long long droppedFrames = 0;
  double renderSeconds = 0, presentSeconds = 0;  // the module's frame with the overlay; the window
  int heardPeak = 0;
  std::string errorInWindow;  // the last error a read-back of the window showed, box and text  //
                              // the loudest waveform sample the module was given, 0..128
};

// Everything up to the first frame: sound, window, titles, settings, the scripts folder and the
// started module. False with the reason printed.
bool SetUpSession(PlaySession* s);
// Frames until the time is up, the song ended or the user quit.
void RunSession(PlaySession* s);
// Writes the settings, stops the module and gives everything back.
void TearDownSession(PlaySession* s);
