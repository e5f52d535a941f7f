// ravlo-play's sound: an audio file or the demo track played through the sound card, or a capture
// device listened to. Either way the picture is built from the samples being heard right now.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/audio_source.h"

enum class PlayMode { kFile, kDemo, kCapture };

struct PlayAudio {
  PlayMode mode = PlayMode::kDemo;
  AudioSource source;    // the file or the demo track; the capture ring for kCapture
  long long played = 0;  // samples handed to the device (or captured), guarded by the device lock
  SDL_AudioDeviceID device = 0;
  int latencySamples = 0;   // the device buffer: what is heard lags what was handed over
  bool loops = false;       // the demo track starts again at its end
  Uint32 silentStart = 0;   // without a device, the position follows the real clock from here
  std::string description;  // "visualising ...", for the user
  std::string sourceName;   // the capture source as the user is told of it
  std::string captureName;  // the capture device as opened (empty: the default one)
  // A capture source that went away is opened again when it (or its sound server) comes back:
  // tried when SDL says a capture device came, and every so often in case it does not say so.
  bool captureLost = false;
  Uint32 nextTry = 0;      // SDL ticks
  std::string driver;      // SDL's audio driver, kept for its restart
  std::string demoReason;  // why the demo track plays when no file was given
};

// Before SDL starts: monitor sources are to be listed and opened like any capture device, and
// an audio driver that would crash SDL's start is replaced by the silent one. Returns a line
// for the user when that happened, else an empty text.
std::string PrepareAudioDriver();

// Lists the capture devices, one name a line, on standard output; says so on standard error
// when there is none.
void ListCaptureDevices();
// The same, when the sound server could not be used at all: says so.
void ListNoCaptureDevices(const std::string& reason);

// Opens the sound: the file when audioPath is given, else the capture device the given text
// names (capture_devices.h), else the remembered one while it is there, else the default one, else
// the demo track. False with *error set when a given file or device cannot be used.
bool OpenPlayAudio(PlayAudio* audio, const std::string& audioPath, const std::string& given,
                   const std::string& remembered, std::string* error);
// In capture mode: listens to the next capture source in the list instead (key I). *message says
// which, or why it could not be opened (it is then looked for as a lost source).
bool NextCapture(PlayAudio* audio, std::string* message);
// Starts the sound (or the clock a song without a device follows) when the first frame is about
// to be drawn, so that no part of a song goes by unseen while the module starts.
void StartHearing(PlayAudio* audio);
void ClosePlayAudio(PlayAudio* audio);
// The device went away: the picture goes on with silence, on the real clock. *message says so.
void LoseAudioDevice(PlayAudio* audio, std::string* message);
// While a capture source is lost: opens it again when it is there (at once when a capture device
// was just added, else at most every little while). True when it is back, *message saying so.
bool FindLostCapture(PlayAudio* audio, bool deviceAdded, std::string* message);

// The sample position heard now; for a file, -1 once it has played to its end.
long long HeardPosition(PlayAudio* audio);

// Builds the AudioFrame for what is heard now.
void BuildHeardFrame(PlayAudio* audio, AudioFrameBuilder* builder, AudioFrame* frame);
