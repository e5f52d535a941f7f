// ravlo-play: Ravlo live in a window, on the real clock, with the audio that is being heard.
// A click is OnClick, resizing the window changes the frame size, F toggles full screen, Esc or
// closing the window quits.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/host_files.h"
#include "host/common/host_query.h"
#include "host/common/input_files.h"
#include "host/common/script_folders.h"
#include "host/common/script_notices.h"
#include "host/common/settings_file.h"
#include "host/play/play_audio.h"
#include "module/module_record.h"
#include "platform/platform.h"

namespace {

const char kUsage[] =
    "usage: ravlo-play [options]\n"
    "Shows Ravlo live in a window. Without --audio it visualises the default capture device, or\n"
    "plays the demo track when there is none. Click: script names; F: full screen; Esc: quit.\n"
    "  --audio FILE         play this audio file and visualise it\n"
    "  --list-devices       list the capture devices and quit\n"
    "  --device NAME        visualise this capture device (e.g. a monitor source)\n"
    "  --scripts DIR        folder holding Moves, Color, WaveForm and Particle (default: here,\n"
    "                       or the shipped library when here holds none of them)\n"
    "  --settings FILE      settings file (default: $XDG_CONFIG_HOME/ravlo/ravlo.ini)\n"
    "  --size WxH           first window size (default 800x600), at most 8192x8192 pixels\n"
    "  --fps N              frames a second at most (default 60)\n"
    "  --seconds S          quit after S seconds\n"
    "  --fullscreen         start in full screen\n"
    "  --title TEXT, --artist TEXT  what the host answers for the song\n"
    "  --debug-scripts      show script errors, each once with a count of repeats\n"
    "  --debug              tell on standard error which scripts folders and settings file\n"
    "                       the run uses\n"
    "  --log                print what happens (sizes, clicks, frame count) on standard output\n"
    "  --events LIST        scripted input at T seconds, for tests and demos:\n"
    "                       T:click, T:resize=WxH, T:key=f, T:key=escape, T:quit\n"
    "  --version            print the version and quit\n"
    "Without --scripts, the scripts come from the current folder when it holds any of Moves, Color,\n"
    "WaveForm and Particle; else from the shipped library joined with the user's own scripts in\n"
    "$XDG_DATA_HOME/ravlo (~/.local/share/ravlo), whose files replace shipped ones of the same name.\n";

constexpr int kLargestSide = 16384;
// The module keeps several buffers of the frame's size (about 16 bytes a pixel in all): a first
// window beyond 8192 x 8192 pixels would ask for gigabytes.
constexpr long long kLargestArea = 8192ll * 8192;

struct ScriptedEvent {
  double at;  // seconds after start
  std::string what;
};

struct PlayOptions {
  std::string audioPath, device, scriptsDir, settingsPath, title, artist;
  bool titleGiven = false, artistGiven = false, listDevices = false, fullscreen = false;
  bool debugScripts = false, log = false, debug = false;
  int width = 800, height = 600, fps = 60;
  double seconds = -1;
  std::vector<ScriptedEvent> events;
};

// A whole number from low to high, the whole text and nothing else.
bool ParseNumber(const char* text, long low, long high, long* value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

bool ParseSize(const char* text, int* width, int* height) {
  const char* x = std::strpbrk(text, "xX");
  if (x == nullptr) return false;
  std::string w(text, static_cast<size_t>(x - text));
  long a = 0, b = 0;
  if (!ParseNumber(w.c_str(), 1, kLargestSide, &a) || !ParseNumber(x + 1, 1, kLargestSide, &b) ||
      static_cast<long long>(a) * b > kLargestArea)
    return false;
  *width = static_cast<int>(a);
  *height = static_cast<int>(b);
  return true;
}

// Whether a scripted event is one RunDueEvents carries out.
bool KnownEvent(const std::string& what) {
  int width, height;
  if (what == "click" || what == "key=f" || what == "key=escape" || what == "quit") return true;
  return what.rfind("resize=", 0) == 0 && ParseSize(what.c_str() + 7, &width, &height);
}

bool ParseEvents(const std::string& list, std::vector<ScriptedEvent>* events) {
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    double at = std::strtod(item.c_str(), &end);
    if (end != item.c_str() + colon || !(at >= 0) || !KnownEvent(item.substr(colon + 1))) return false;
    events->push_back({at, item.substr(colon + 1)});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // They are carried out in time order, whatever order the list gives them in.
  std::stable_sort(events->begin(), events->end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.at < b.at; });
  return true;
}

// A length in seconds above 0, written as a decimal number.
bool ParseSeconds(const char* text, double* seconds) {
  char* end = nullptr;
  double s = std::strtod(text, &end);
  bool decimal = std::strspn(text, "0123456789.eE+-") == std::strlen(text);
  if (!decimal || *text == '\0' || *end != '\0' || !(s > 0) || !std::isfinite(s)) return false;
  *seconds = s;
  return true;
}

// Returns 0 to run, 1 after --help, 2 on a bad argument (reported).
int ParseOptions(int argc, char** argv, PlayOptions* o) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true, takesValue = true;
    if (name == "--help" || name == "-h") { std::fputs(kUsage, stdout); return 1; }
    else if (name == "--version") { std::printf("ravlo-play %s\n", RAVLO_VERSION); return 1; }
    else if (name == "--debug") { o->debug = true; takesValue = false; }
    else if (name == "--list-devices") { o->listDevices = true; takesValue = false; }
    else if (name == "--fullscreen") { o->fullscreen = true; takesValue = false; }
    else if (name == "--debug-scripts") { o->debugScripts = true; takesValue = false; }
    else if (name == "--log") { o->log = true; takesValue = false; }
    else if (value == nullptr) ok = false;
    else if (name == "--audio") o->audioPath = value;
    else if (name == "--device") o->device = value;
    else if (name == "--scripts") o->scriptsDir = value;
    else if (name == "--settings") o->settingsPath = value;
    else if (name == "--title") { o->title = value; o->titleGiven = true; }
    else if (name == "--artist") { o->artist = value; o->artistGiven = true; }
    else if (name == "--size") ok = ParseSize(value, &o->width, &o->height);
    else if (name == "--fps") { long fps = 0; ok = ParseNumber(value, 1, 1000, &fps); o->fps = static_cast<int>(fps); }
    else if (name == "--seconds") ok = ParseSeconds(value, &o->seconds);
    else if (name == "--events") ok = ParseEvents(value, &o->events);
    else { std::fprintf(stderr, "ravlo-play: unknown option %s (see --help)\n", name.c_str()); return 2; }
    if (!ok) {
      std::fprintf(stderr, "ravlo-play: bad or missing value for %s (see --help)\n", name.c_str());
      return 2;
    }
    if (takesValue) ++i;
  }
  return 0;
}

struct PlayWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;  // the texture's size, which is the frame size
};

bool OpenWindow(PlayWindow* w, const PlayOptions& o) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  w->window = SDL_CreateWindow("Ravlo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                               o.height, flags);
  if (w->window == nullptr) return false;
  w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_ACCELERATED);
  if (w->renderer == nullptr) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
  return w->renderer != nullptr;
}

// Makes the texture match the window's drawable size; true when the size changed.
bool FitTexture(PlayWindow* w) {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(w->renderer, &width, &height);
  width = std::max(1, width);
  height = std::max(1, height);
  if (w->texture != nullptr && width == w->width && height == w->height) return false;
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
  w->width = width;
  w->height = height;
  return true;
}

void ToggleFullscreen(PlayWindow* w) {
  bool full = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(w->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Click(ModuleRecord* record, bool log) {
  record->OnClick();
  if (log) std::printf("click\n");
}

// Scripted input goes through the event queue, as the user's own would.
void PushClick(PlayWindow* w) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.windowID = SDL_GetWindowID(w->window);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  event.button.clicks = 1;
  SDL_PushEvent(&event);
}

void PushKey(SDL_Keycode key) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

// Carries out the scripted events that are due.
bool RunDueEvents(PlayOptions* o, size_t* next, double now, PlayWindow* w) {
  for (; *next < o->events.size() && o->events[*next].at <= now; ++*next) {
    const std::string& what = o->events[*next].what;
    int width, height;
    if (what == "click") PushClick(w);
    else if (what == "key=f") PushKey(SDLK_f);
    else if (what == "key=escape") PushKey(SDLK_ESCAPE);
    else if (what == "quit") return false;
    else if (what.rfind("resize=", 0) == 0 && ParseSize(what.c_str() + 7, &width, &height))
      SDL_SetWindowSize(w->window, width, height);
  }
  return true;
}

// Handles the window's events; false when the user quits.
bool HandleEvents(PlayWindow* w, ModuleRecord* record, bool log) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) return false;
    if (event.type == SDL_MOUSEBUTTONDOWN) Click(record, log);
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) return false;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_f) ToggleFullscreen(w);
  }
  return true;
}

// Renders one frame straight into the texture and shows it.
void RenderIntoWindow(PlayWindow* w, ModuleRecord* record, const AudioFrame& audio,
                      std::vector<uint32_t>* lastFrame) {
  void* pixels = nullptr;
  int pitchBytes = 0;
  if (SDL_LockTexture(w->texture, nullptr, &pixels, &pitchBytes) != 0) return;
  uint32_t* frame = static_cast<uint32_t*>(pixels);
  int pitch = pitchBytes / 4;
  record->RenderFrame(frame, w->width, w->height, pitch, &audio);
  lastFrame->resize(static_cast<size_t>(w->width) * w->height);
  for (int y = 0; y < w->height; ++y)
    std::memcpy(&(*lastFrame)[static_cast<size_t>(y) * w->width], frame + static_cast<size_t>(y) * pitch,
                static_cast<size_t>(w->width) * 4);
  SDL_UnlockTexture(w->texture);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
}

// Whether the window shows exactly the last frame the module rendered.
bool WindowShowsFrame(PlayWindow* w, const std::vector<uint32_t>& frame) {
  std::vector<uint32_t> shown(static_cast<size_t>(w->width) * w->height);
  if (SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), w->width * 4) != 0)
    return false;
  for (size_t i = 0; i < shown.size() && i < frame.size(); ++i)
    if ((shown[i] & 0xFFFFFF) != (frame[i] & 0xFFFFFF)) return false;
  return shown.size() == frame.size();
}

void StartModule(const PlayOptions& o, ModuleRecord* record, HostTitles* titles,
                 const std::string& settingsPath, const std::string& temporary) {
  std::string settings = settingsPath;
  if (o.debugScripts) {
    LoadModuleSettings(record, settingsPath);
    settings = temporary + "/debug.ini";
    CopyFileContents(settingsPath, settings);
    SetIniValue(settings, "ravlo", "Debug Scripts (True-False)", "True");
    record->ReadSettings(settings.c_str());
  }
  record->StartModule();
  if (o.debugScripts) record->ReadSettings(settings.c_str());
  else LoadModuleSettings(record, settings);
  record->SetHostQuery(&titles->query);
}

struct PlaySession {
  PlayOptions options;
  PlayWindow window;
  PlayAudio audio;
  HostTitles titles;
  ScriptNoticeLog notices;
  std::string settingsPath;
  std::string temporary;
};

// The main loop: events, one frame, and a wait for the next frame's time.
long long RunLoop(PlaySession* s, ModuleRecord* record) {
  AudioFrameBuilder builder;
  InitAudioFrameBuilder(&builder, s->options.fps);
  std::vector<uint32_t> lastFrame;
  Uint64 start = SDL_GetPerformanceCounter(), rate = SDL_GetPerformanceFrequency();
  size_t nextEvent = 0;
  long long frames = 0;
  double due = 0;
  bool matched = false;
  for (;;) {
    double now = static_cast<double>(SDL_GetPerformanceCounter() - start) / rate;
    if (s->options.seconds > 0 && now >= s->options.seconds) break;
    if (!HandleEvents(&s->window, record, s->options.log)) break;
    if (!RunDueEvents(&s->options, &nextEvent, now, &s->window)) break;
    if (s->audio.mode == PlayMode::kFile && HeardPosition(&s->audio) < 0) break;  // the song ended
    if (FitTexture(&s->window) && s->options.log) std::printf("frame size %dx%d\n", s->window.width, s->window.height);
    AudioFrame audio;
    BuildHeardFrame(&s->audio, &builder, &audio);
    RenderIntoWindow(&s->window, record, audio, &lastFrame);
    if (s->options.log) matched = WindowShowsFrame(&s->window, lastFrame);
    SDL_RenderPresent(s->window.renderer);
    ++frames;
    // The next frame is due one frame time after this one was, or at once when running late;
    // a slow stretch is not made up for with a burst of frames.
    double after = static_cast<double>(SDL_GetPerformanceCounter() - start) / rate;
    due = std::max(due + 1.0 / s->options.fps, after);
    if (due > after) SDL_Delay(static_cast<Uint32>((due - after) * 1000.0));
  }
  if (s->options.log) std::printf("window shows frame: %s\n", matched ? "yes" : "no");
  FreeAudioFrameBuilder(&builder);
  return frames;
}

// Opens sound and window; false with the reason printed.
bool OpenSoundAndWindow(PlaySession* s) {
  std::string error;
  if (!OpenPlayAudio(&s->audio, s->options.audioPath, s->options.device, &error)) {
    std::fprintf(stderr, "ravlo-play: %s\n", error.c_str());
    return false;
  }
  if (!OpenWindow(&s->window, s->options)) {
    std::fprintf(stderr, "ravlo-play: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  if (s->options.log) std::printf("audio: %s\n", s->audio.description.c_str());
  return true;
}

// What the host answers for the song: the options, else the file's tags or name.
void ChooseTitles(PlaySession* s) {
  const PlayOptions& o = s->options;
  std::string title = s->audio.source.title;
  if (title.empty() && !o.audioPath.empty()) title = FileStem(o.audioPath);
  if (s->audio.mode == PlayMode::kCapture) title = "Live";
  InitHostTitles(&s->titles, o.titleGiven ? o.title : title,
                 o.artistGiven ? o.artist : s->audio.source.artist);
  std::string caption = "Ravlo";
  if (!s->titles.artist.empty()) caption += " - " + s->titles.artist;
  if (!s->titles.title.empty()) caption += " - " + s->titles.title;
  SDL_SetWindowTitle(s->window.window, caption.c_str());
}

// Everything up to the first frame; false with the reason printed.
bool SetUp(PlaySession* s) {
  if (!OpenSoundAndWindow(s)) return false;
  ChooseTitles(s);
  s->temporary = MakeTemporaryFolder("ravlo-play");
  s->settingsPath = s->options.settingsPath.empty() ? DefaultSettingsPath() : s->options.settingsPath;
  if (s->settingsPath.empty()) s->settingsPath = s->temporary + "/ravlo.ini";
  s->notices = ScriptNoticeLog{{}, 0, false};
  InstallScriptNoticeLog(&s->notices);
  PlatformUseRealClock();
  if (s->options.debug) std::fprintf(stderr, "ravlo-play: settings: %s\n", s->settingsPath.c_str());
  std::string error;
  if (!EnterScriptsFolder("ravlo-play", s->options.scriptsDir, s->temporary, s->options.debug, &error)) {
    std::fprintf(stderr, "ravlo-play: %s\n", error.c_str());
    return false;
  }
  return true;
}

void TearDown(PlaySession* s) {
  PrintScriptNoticeSummary(s->notices);
  ClosePlayAudio(&s->audio);
  if (s->window.texture != nullptr) SDL_DestroyTexture(s->window.texture);
  if (s->window.renderer != nullptr) SDL_DestroyRenderer(s->window.renderer);
  if (s->window.window != nullptr) SDL_DestroyWindow(s->window.window);
  SDL_Quit();
  RemoveTree(s->temporary);
}

}  // namespace

// A settings file the module could neither read nor write would silently give the defaults and
// lose what the user changes; false with the reason printed.
bool UsableSettingsPath(const std::string& path) {
  const char* problem = nullptr;
  if (path.empty()) return true;
  if (IsFolder(path)) problem = "it is a folder";
  else if (!IsFolder(ParentFolder(path))) problem = "its folder does not exist";
  if (problem != nullptr) std::fprintf(stderr, "ravlo-play: cannot use settings file %s: %s\n", path.c_str(), problem);
  return problem == nullptr;
}

int main(int argc, char** argv) {
  PlaySession s;
  int parsed = ParseOptions(argc, argv, &s.options);
  if (parsed != 0) return parsed == 1 ? 0 : 2;
  PlayOptions& o = s.options;
  std::string base = CurrentDirectory();
  o.audioPath = AbsolutePath(o.audioPath, base);
  o.settingsPath = AbsolutePath(o.settingsPath, base);
  if (!UsableSettingsPath(o.settingsPath)) return 1;
  o.scriptsDir = AbsolutePath(o.scriptsDir, base);
  // The module writes the settings file, so it must not be the song or a script.
  InputFiles inputs;
  AddInputFile(&inputs, o.audioPath, "--audio");
  AddScriptFolders(&inputs, o.scriptsDir);
  std::string clash = OutputClash(inputs, o.settingsPath, "--settings");
  if (!clash.empty()) {
    std::fprintf(stderr, "ravlo-play: %s\n", clash.c_str());
    return 1;
  }
  if (SDL_Init(SDL_INIT_AUDIO | (o.listDevices ? 0 : SDL_INIT_VIDEO)) != 0) {
    std::fprintf(stderr, "ravlo-play: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  if (o.listDevices) {
    ListCaptureDevices();
    SDL_Quit();
    return 0;
  }
  if (!SetUp(&s)) {
    TearDown(&s);
    return 1;
  }
  ModuleRecord* record = QueryModule();
  StartModule(o, record, &s.titles, s.settingsPath, s.temporary);
  long long frames = RunLoop(&s, record);
  record->WriteSettings(s.settingsPath.c_str());
  record->StopModule();
  if (o.log) std::printf("frames %lld\n", frames);
  TearDown(&s);
  return 0;
}
