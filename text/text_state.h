// The module-wide state of the text overlays, in one record: the three text surfaces, the host's
// query object with the song-title overlay, and the script-name countdown.
#pragma once

#include <cstdint>

#include "module/module_record.h"
#include "text/text_surface.h"

// The song title and artist are kept in buffers of this size (255 characters and the NUL).
constexpr int kSongTextCapacity = 256;
// Texts from the host are first copied into buffers of this size (1023 characters and the NUL).
constexpr int kHostTextCapacity = 1024;
// The title is shown on frames with titleFrames from 0 to this, then burnt in.
constexpr int32_t kTitleLastShownFrame = 150;
// A poll happens on the call after pollCounter has passed this, so on every 52nd call.
constexpr int32_t kTitlePollAfter = 50;
// A click shows the script names on this many frames.
constexpr int32_t kScriptNamesFrames = 150;
// The script-name lines are formed in a buffer of this size.
constexpr int kScriptNameLineCapacity = 256;
// The splash's credit line under the product name. Short, so that at its size (nine tenths of an
// eighth of the picture's height, in points) it still fits across a 4:3 picture.
constexpr const char* kSplashCredit = "by its authors";

struct SongTitleState {
  char songTitle[kSongTextCapacity] = {};
  char songArtist[kSongTextCapacity] = {};
  int32_t titleFrames = kTitleLastShownFrame + 1;  // nothing to show at load
  int32_t titleBurned = 1;
  int32_t pollCounter = 0;
};

struct TextState {
  TextSurface surfaces[kTextSurfaceCount] = {};
  HostQuery* hostQuery = nullptr;
  SongTitleState title;
  int32_t scriptNamesCountdown = 0;
};
extern TextState textState;
