// Sound for ravlo-play through SDL's audio devices.
#include "host/play/play_audio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/printable_text.h"
#include "host/play/capture_devices.h"

namespace {

constexpr int kRingSeconds = 1;  // captured audio kept for the picture
// A lost capture source is looked for this often when SDL does not say that one came. A look
// that does not find it starts SDL's audio again (about 10 ms with a local server), so a quarter
// of a second keeps both the wait for the source and the cost of looking small.
constexpr Uint32 kRetryMs = 250;
constexpr Uint16 kDeviceBufferSamples = 1024;

// Playback: copies the next samples of the source into the device's buffer.
void PlaybackCallback(void* context, Uint8* stream, int length) {
  PlayAudio* audio = static_cast<PlayAudio*>(context);
  float* out = reinterpret_cast<float*>(stream);
  int frames = length / static_cast<int>(2 * sizeof(float));
  long long total = static_cast<long long>(audio->source.left.size());
  for (int i = 0; i < frames; ++i) {
    long long at = audio->played + i;
    if (audio->loops && total > 0) at %= total;
    bool inside = at < total;
    out[2 * i] = inside ? audio->source.left[static_cast<size_t>(at)] : 0.0f;
    out[2 * i + 1] = inside ? audio->source.right[static_cast<size_t>(at)] : 0.0f;
  }
  audio->played += frames;
}

// Capture: appends the device's samples to the ring.
void CaptureCallback(void* context, Uint8* stream, int length) {
  PlayAudio* audio = static_cast<PlayAudio*>(context);
  const float* in = reinterpret_cast<const float*>(stream);
  int frames = length / static_cast<int>(2 * sizeof(float));
  size_t ring = audio->source.left.size();
  for (int i = 0; i < frames; ++i) {
    size_t at = static_cast<size_t>((audio->played + i) % static_cast<long long>(ring));
    audio->source.left[at] = in[2 * i];
    audio->source.right[at] = in[2 * i + 1];
  }
  audio->played += frames;
}

bool OpenDevice(PlayAudio* audio, const char* name, bool capture, int rate) {
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kDeviceBufferSamples;
  want.callback = capture ? CaptureCallback : PlaybackCallback;
  want.userdata = audio;
  audio->device = SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, 0);
  if (audio->device == 0) return false;
  audio->latencySamples = capture ? 0 : have.samples;
  return true;
}

// Opens the device the source plays through; without a working one the picture still follows
// the real clock. Either starts with StartHearing.
void StartPlayback(PlayAudio* audio) {
  if (!OpenDevice(audio, nullptr, false, audio->source.sampleRate))
    audio->description += " (without sound: no sound device: " + std::string(SDL_GetError()) + ")";
}

// The position goes on from what was played, on the real clock.
void FollowClockFrom(PlayAudio* audio, long long played) {
  audio->silentStart =
      SDL_GetTicks() - static_cast<Uint32>(played * 1000 / std::max(1, audio->source.sampleRate));
}

bool StartCapture(PlayAudio* audio, const std::string& device) {
  const int rate = 44100;
  audio->mode = PlayMode::kCapture;
  audio->source = AudioSource();
  audio->source.sampleRate = rate;
  audio->source.left.assign(static_cast<size_t>(rate * kRingSeconds), 0.0f);
  audio->source.right.assign(static_cast<size_t>(rate * kRingSeconds), 0.0f);
  if (!OpenDevice(audio, device.empty() ? nullptr : device.c_str(), true, rate)) return false;
  audio->captureName = device;
  audio->sourceName =
      device.empty() ? std::string("the default capture device") : "\"" + device + "\"";
  audio->description = "visualising capture device " +
                       (device.empty() ? std::string("(the default one)") : "\"" + device + "\"");
  return true;
}

// A sound server that lets SDL's audio start take longer than this is taken for one that hangs.
constexpr int kAudioStartTrialMs = 5000;

// Whether SDL's audio start survives with this environment, tried in a child process: a crash
// inside SDL_Init could not be caught in the parent. A PulseAudio server with no sink and no
// source made SDL 2.26's PulseAudio backend crash there (a null name passed to strlen), which
// pulse_server_names.cpp now keeps from happening; the trial stays for other servers that make
// the start crash or hang. A start that does not end within the trial time counts as not
// surviving either.
bool AudioStartSurvives() {
  constexpr int kSurvived = 0;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return true;  // cannot try: go ahead as before
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    // The crash is expected here: no handler (a sanitizer's, say) is to report it.
    signal(SIGSEGV, SIG_DFL);
    if (SDL_Init(SDL_INIT_AUDIO) == 0) SDL_GetNumAudioDevices(1);
    _exit(kSurvived);
  }
  int status = 0;
  for (int waited = 0;; waited += 10) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return true;  // cannot tell: go ahead as before
    if (waited >= kAudioStartTrialMs) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    SDL_Delay(10);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == kSurvived;
}

}  // namespace

std::string PrepareAudioDriver() {
  SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  bool mayBePulse = driver == nullptr || *driver == '\0' || std::strstr(driver, "pulse") != nullptr;
  if (!mayBePulse || AudioStartSurvives()) return "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return "SDL's audio start crashes or hangs with this sound server; going on without sound";
}

void ListNoCaptureDevices(const std::string& reason) {
  std::fprintf(stderr, "ravlo-play: no capture device (%s)\n", PrintableText(reason).c_str());
}

void ListCaptureDevices() {
  std::vector<CaptureDevice> devices = ListCaptureChoices();
  for (const CaptureDevice& d : devices)
    std::printf("%s\n", PrintableText(CaptureDeviceLine(d)).c_str());
  const char* driver = SDL_GetCurrentAudioDriver();
  if (devices.empty())
    std::fprintf(stderr, "ravlo-play: no capture device (audio driver: %s)\n",
                 driver != nullptr ? driver : "none");
}

namespace {

// The device a run without --device listens to: the one chosen in the window last time while it
// is there, else the server's default, named so that the start line can say which it is; empty
// for SDL's own default when neither is known.
std::string UsualCapture(const std::vector<CaptureDevice>& devices, const std::string& remembered) {
  for (const CaptureDevice& d : devices)
    if (!remembered.empty() && d.name == remembered) return d.name;
  for (const CaptureDevice& d : devices)
    if (d.isDefault) return d.name;
  return "";
}

}  // namespace

bool OpenPlayAudio(PlayAudio* audio, const std::string& audioPath, const std::string& given,
                   const std::string& remembered, std::string* error) {
  if (!audioPath.empty()) {
    if (!LoadAudioFile(audioPath.c_str(), &audio->source, error)) return false;
    if (!audio->source.warning.empty())
      std::fprintf(stderr, "ravlo-play: warning: %s\n",
                   PrintableText(audio->source.warning).c_str());
    if (!audio->source.downMix.empty())
      std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(audio->source.downMix).c_str());
    audio->mode = PlayMode::kFile;
    audio->description = "playing " + audioPath;
    StartPlayback(audio);
    return true;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  std::string reason = std::string("no capture device was found (audio driver: ") +
                       (driver != nullptr ? driver : "none") + ")";
  // Without a working sound server (the driver was replaced by the silent one) nothing is captured.
  bool captureWorks = audio->demoReason.empty();
  if (!captureWorks && !given.empty()) {
    *error = "cannot open capture device \"" + given + "\": " + audio->demoReason;
    return false;
  }
  std::vector<CaptureDevice> devices =
      captureWorks ? ListCaptureChoices() : std::vector<CaptureDevice>();
  std::string device;
  if (!given.empty() && !MatchCaptureDevice(given, devices, &device, error)) return false;
  if (given.empty()) device = UsualCapture(devices, remembered);
  if (captureWorks && (!device.empty() || !devices.empty())) {
    if (StartCapture(audio, device) || (given.empty() && StartCapture(audio, ""))) return true;
    if (!device.empty()) {
      *error = "cannot open capture device \"" + device + "\": " + SDL_GetError() +
               " (see --list-devices)";
      return false;
    }
    reason = std::string("the default capture device cannot be opened: ") + SDL_GetError();
  }
  audio->mode = PlayMode::kDemo;
  audio->loops = true;
  SynthesiseDemoTrack(kDemoLoopSeconds, 44100, &audio->source);
  audio->source.loops = true;
  audio->description =
      "playing the demo track, because " + (audio->demoReason.empty() ? reason : audio->demoReason);
  StartPlayback(audio);
  return true;
}

void LoseAudioDevice(PlayAudio* audio, std::string* message) {
  long long played = 0;
  SDL_LockAudioDevice(audio->device);
  played = audio->played;
  SDL_UnlockAudioDevice(audio->device);
  SDL_CloseAudioDevice(audio->device);
  audio->device = 0;
  if (audio->mode == PlayMode::kCapture) {
    std::fill(audio->source.left.begin(), audio->source.left.end(), 0.0f);
    std::fill(audio->source.right.begin(), audio->source.right.end(), 0.0f);
    *message = "the capture device went away; going on with silence";
    audio->captureLost = true;
    audio->nextTry = SDL_GetTicks() + kRetryMs;
  } else {
    *message = "the sound device went away; going on without sound";
  }
  FollowClockFrom(audio, played);
}

namespace {

// Whether the device list holds the source (any capture device, for the default one).
bool CaptureListed(const std::string& name) {
  int count = SDL_GetNumAudioDevices(1);
  if (name.empty()) return count > 0;
  for (int i = 0; i < count; ++i) {
    const char* listed = SDL_GetAudioDeviceName(i, 1);
    if (listed != nullptr && name == listed) return true;
  }
  return false;
}

// SDL's audio started again with the same driver, which then reads the device list anew over a
// new connection to the sound server (SDL's PulseAudio backend does not notice a source that
// comes back, nor a server that starts again). The driver is named, so that a server not back
// yet does not make SDL settle for another one.
void RestartAudio(PlayAudio* audio) {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr) audio->driver = driver;
  if (audio->driver.empty()) return;
  SDL_AudioQuit();
  SDL_AudioInit(audio->driver.c_str());
}

}  // namespace

bool FindLostCapture(PlayAudio* audio, bool deviceAdded, std::string* message) {
  if (!audio->captureLost || (!deviceAdded && !SDL_TICKS_PASSED(SDL_GetTicks(), audio->nextTry)))
    return false;
  audio->nextTry = SDL_GetTicks() + kRetryMs;
  if (!CaptureListed(audio->captureName)) RestartAudio(audio);
  if (!CaptureListed(audio->captureName)) return false;
  long long played = audio->played;
  if (!StartCapture(audio, audio->captureName)) return false;
  audio->played = played;
  audio->captureLost = false;
  SDL_PauseAudioDevice(audio->device, 0);
  *message = "the capture device is back: " + audio->sourceName;
  return true;
}

bool NextCapture(PlayAudio* audio, std::string* message) {
  std::vector<CaptureDevice> devices = ListCaptureChoices();
  if (devices.empty()) {
    *message = "no capture source to choose";
    return false;
  }
  size_t at = 0;
  while (at < devices.size() && devices[at].name != audio->captureName) ++at;
  const std::string next = devices[at < devices.size() ? (at + 1) % devices.size() : 0].name;
  long long played = audio->played;
  if (audio->device != 0) SDL_CloseAudioDevice(audio->device);
  audio->device = 0;
  bool opened = StartCapture(audio, next);
  if (!opened) {
    *message = "cannot open capture source \"" + next + "\": " + SDL_GetError();
    audio->captureLost = true;  // looked for again, as a source that went away
    audio->nextTry = SDL_GetTicks();
    return false;
  }
  audio->played = played;
  SDL_PauseAudioDevice(audio->device, 0);
  *message = "capture source: " + next;
  return true;
}

void StartHearing(PlayAudio* audio) {
  if (audio->device != 0)
    SDL_PauseAudioDevice(audio->device, 0);
  else
    audio->silentStart = SDL_GetTicks();
}

void ClosePlayAudio(PlayAudio* audio) {
  if (audio->device != 0) SDL_CloseAudioDevice(audio->device);
  audio->device = 0;
}

long long HeardPosition(PlayAudio* audio) {
  long long played;
  if (audio->device != 0) {
    SDL_LockAudioDevice(audio->device);
    played = audio->played;
    SDL_UnlockAudioDevice(audio->device);
  } else {
    played = static_cast<long long>(SDL_GetTicks() - audio->silentStart) *
             audio->source.sampleRate / 1000;
  }
  long long heard = std::max(0ll, played - audio->latencySamples);
  long long total = static_cast<long long>(audio->source.left.size());
  if (audio->mode == PlayMode::kFile && heard >= total) return -1;
  if (audio->loops && total > 0) heard %= total;
  return heard;
}

void BuildHeardFrame(PlayAudio* audio, AudioFrameBuilder* builder, AudioFrame* frame) {
  long long heard = HeardPosition(audio);
  if (audio->mode != PlayMode::kCapture) {
    BuildAudioFrameAt(builder, audio->source, std::max(0ll, heard), frame);
    return;
  }
  // The newest captured samples, unrolled from the ring into a window that ends now.
  AudioSource window;
  window.sampleRate = audio->source.sampleRate;
  size_t ring = audio->source.left.size();
  size_t span =
      static_cast<size_t>(kWaveSamples) * static_cast<size_t>(window.sampleRate) / kAnalysisRate +
      2;
  window.left.resize(span);
  window.right.resize(span);
  SDL_LockAudioDevice(audio->device);
  for (size_t i = 0; i < span; ++i) {
    size_t at = static_cast<size_t>((heard + static_cast<long long>(ring) -
                                     static_cast<long long>(span) + static_cast<long long>(i)) %
                                    static_cast<long long>(ring));
    window.left[i] = audio->source.left[at];
    window.right[i] = audio->source.right[at];
  }
  SDL_UnlockAudioDevice(audio->device);
  BuildAudioFrameAt(builder, window, static_cast<long long>(span / 2), frame);
}
