// ravlo-render's command line.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/setting_overrides.h"
#include <vector>

// The longest run, in seconds: a day. --seconds goes no further, and an audio file that lasts
// longer (or whose header makes it seem to) needs --seconds or --frames.
constexpr double kLongestSeconds = 24 * 3600.0;

// The encoder settings a user picks from: speed against size and fidelity.
enum class VideoQuality { kDraft, kGood, kBest };

struct RenderOptions {
  std::string audioPath;        // empty: the demo track
  std::string scriptsDir;       // empty: the current directory
  std::string settingsPath;     // empty: the per-user default
  std::string outPath;          // the video file
  std::string pngDir;           // one PNG per frame
  std::string stillPath;        // the last frame as one PNG
  std::string audioFramesPath;  // AudioFrame records to feed instead of decoded audio
  std::string saveAudioFramesPath;
  std::string galleryPath;
  std::string changesPath;  // each frame's picture change, one line per frame
  std::string bansPath;     // ravlo-play's favourites and bans file: its bans are left out
  int width = 640;
  int height = 480;
  int pitch = 0;  // 0: the width
  // The size the module renders at when it differs from the video's; 0 x 0: chosen by the run
  // (see ChooseRenderSize).
  int renderWidth = 0;
  int renderHeight = 0;
  VideoQuality quality = VideoQuality::kGood;
  int crf = -1;  // below 0: the quality's own
  int fps = 30;
  double seconds = -1;  // below 0: not given
  long long frames = -1;
  uint32_t startTick = 0;
  bool hash = false;
  bool debugScripts = false;
  bool react = false;  // measure how each script of the library follows the music
  bool debug = false;  // tell on standard error where the scripts and settings come from
  bool sizeGiven = false;
  bool titleGiven = false;
  bool artistGiven = false;
  std::string title;
  std::string artist;
  SettingOverrides overrides;     // --set, --no-titles, --particle-chance
  std::vector<long long> clicks;  // sorted, without repeats
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Parses the arguments; paths stay as given. On kError, *error holds one line for the user.
ParseResult ParseRenderOptions(int argc, char** argv, RenderOptions* options, std::string* error);

// The usage text printed by --help.
const char* RenderUsage();

// Whether the run writes a video: with --out, or when it writes nothing else.
bool WritesVideo(const RenderOptions& options);

// Sets the size the module renders at, when --render-size did not: for a video alone, the video's
// size divided by the smallest whole number that brings it within 640x480 pixels; else the
// frame size itself, so that hashes, PNG files and picture changes keep the module's own size.
void ChooseRenderSize(RenderOptions* options);
