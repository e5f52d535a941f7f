/*
 * Pairs the capture devices SDL lists with the names a PulseAudio server has for the same sources,
 * and picks one of them from a user's text. The server is asked over a connection of its own that
 * lasts for one listing, and its callbacks gather what they learn in one PulseAnswers held by
 * AskPulse. SDL's audio must be running first, since the driver check and the device list both
 * come from it. The remembered choice is a single line of text in a file.
 */
#include "host/play/capture_devices.h"

#include <SDL.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <strings.h>

#include <fstream>

#include "host/common/host_files.h"

namespace {

// A PulseAudio server that has not answered the questions by then is not waited for.
constexpr Uint32 kPulseAnswerMs = 2000;

struct PulseSource {
  std::string name, description;
};

struct PulseAnswers {
  std::vector<PulseSource> sources;
  std::string defaultSource;
  int pending = 0;  // questions not answered yet
};

// Called once for each source with last at 0, then a final time with last not 0, at the end of the
// list or on an error; only that final call counts the question as answered.
void OnSource(pa_context*, const pa_source_info* info, int last, void* context) {
  PulseAnswers* a = static_cast<PulseAnswers*>(context);
  if (last != 0) {
    --a->pending;
    return;
  }
  if (info != nullptr && info->name != nullptr)
    a->sources.push_back({info->name, info->description != nullptr ? info->description : ""});
}

void OnServer(pa_context*, const pa_server_info* info, void* context) {
  PulseAnswers* a = static_cast<PulseAnswers*>(context);
  if (info != nullptr && info->default_source_name != nullptr)
    a->defaultSource = info->default_source_name;
  --a->pending;
}

// Runs the loop until the questions are answered, the connection fails, or the time is up.
void RunUntilAnswered(pa_mainloop* loop, pa_context* context, PulseAnswers* answers) {
  // pending is 0 before the questions are put as well as after the answers, so asked tells the two
  // apart.
  bool asked = false;
  Uint32 until = SDL_GetTicks() + kPulseAnswerMs;
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
    pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) return;
    if (state == PA_CONTEXT_READY && !asked) {
      asked = true;
      answers->pending = 2;
      pa_operation_unref(pa_context_get_source_info_list(context, OnSource, answers));
      pa_operation_unref(pa_context_get_server_info(context, OnServer, answers));
    }
    if (asked && answers->pending <= 0) return;
    // Does not block, so the time limit is checked again even while the server is silent.
    pa_mainloop_iterate(loop, 0, nullptr);
    SDL_Delay(1);
  }
}

// The server's sources and default, asked once; nothing where no server answers.
PulseAnswers AskPulse() {
  PulseAnswers answers;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return answers;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "ravlo-play");
  // No server is started just for the question: without a running one the answers stay empty.
  if (context != nullptr &&
      pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
    RunUntilAnswered(loop, context, &answers);
  // The context goes before the loop whose API it uses, and both go before answers, which the
  // callbacks reach through a plain pointer.
  if (context != nullptr) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return answers;
}

bool StartsWithCaseBlind(const std::string& text, const std::string& start) {
  return !start.empty() && text.size() >= start.size() &&
         strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

}  // namespace

std::vector<CaptureDevice> ListCaptureChoices() {
  std::vector<CaptureDevice> devices;
  const char* driver = SDL_GetCurrentAudioDriver();
  PulseAnswers pulse;
  if (driver != nullptr && std::string(driver) == "pulseaudio") pulse = AskPulse();
  int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (name == nullptr) continue;
    CaptureDevice d{name, "", false};
    for (const PulseSource& s : pulse.sources)
      if (s.description == d.name && d.pulseName.empty()) d.pulseName = s.name;
    // Without the check for an empty name, a server that did not answer would make every device
    // the default, as both names would be empty.
    d.isDefault = !d.pulseName.empty() && d.pulseName == pulse.defaultSource;
    devices.push_back(d);
  }
  return devices;
}

// Goes from strict to loose, so a full name wins over longer names that it begins: with "USB Mic"
// and "USB Mic 2", the text "usb mic" takes the first in the second pass, while "usb" begins both
// and is refused. The text must not be empty, as it would equal the pulseName of a device where
// that is unknown; OpenPlayAudio checks this before it calls.
bool MatchCaptureDevice(const std::string& given, const std::vector<CaptureDevice>& devices,
                        std::string* name, std::string* error) {
  for (const CaptureDevice& d : devices)
    if (d.pulseName == given || d.name == given) return *name = d.name, true;
  for (const CaptureDevice& d : devices)
    if (strcasecmp(d.name.c_str(), given.c_str()) == 0) return *name = d.name, true;
  std::vector<std::string> begun;
  // One condition covers both names, so a device counts once even when the text begins both.
  for (const CaptureDevice& d : devices)
    if (StartsWithCaseBlind(d.name, given) || StartsWithCaseBlind(d.pulseName, given))
      begun.push_back(d.name);
  if (begun.size() == 1) return *name = begun[0], true;
  if (begun.empty()) {
    *error = "no capture device is called \"" + given + "\" (see --list-devices)";
    return false;
  }
  *error =
      "\"" + given + "\" begins the names of " + std::to_string(begun.size()) + " capture devices:";
  for (const std::string& b : begun) *error += " \"" + b + "\"";
  return false;
}

std::string CaptureDeviceLine(const CaptureDevice& d) {
  return d.name + (d.pulseName.empty() ? "" : "  [" + d.pulseName + "]") +
         (d.isDefault ? " (default)" : "");
}

std::string RememberedCapturePath(const std::string& settingsPath) {
  return ParentFolder(settingsPath) + "/capture.txt";
}

// A missing file gives an empty name, which UsualCapture takes as nothing remembered.
std::string LoadRememberedCapture(const std::string& path) {
  std::ifstream in(path);
  std::string name;
  std::getline(in, name);
  return name;
}

bool SaveRememberedCapture(const std::string& path, const std::string& name, std::string* error) {
  return WriteFileAtomically(path, name + "\n", error);
}
