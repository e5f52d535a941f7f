// ravlo-play's session: setting up, the frame loop on the real clock, and tearing down.
#include "host/play/play_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/host_files.h"
#include "host/common/printable_text.h"
#include "host/common/script_folders.h"
#include "host/common/script_limit.h"
#include "host/common/settings_file.h"
#include "platform/platform.h"

namespace {

void Click(ModuleRecord* record, bool log) {
  record->OnClick();
  if (log) std::printf("click\n");
}

// Carries out the scripted events that are due; false on a scripted quit.
bool RunDueEvents(PlaySession* s, size_t* next, double now) {
  const std::vector<ScriptedEvent>& events = s->options.events;
  for (; *next < events.size() && events[*next].at <= now; ++*next) {
    const std::string& what = events[*next].what;
    int width, height, key;
    bool shift;
    if (what == "click")
      PushClick(&s->window);
    else if (ParseKeyEvent(what, &key, &shift))
      PushKey(key, shift ? KMOD_LSHIFT : 0);
    else if (what == "quit")
      return false;
    else if (ParseResizeEvent(what, &width, &height))
      SDL_SetWindowSize(s->window.window, width, height);
  }
  return true;
}

// A key; false when it quits.
bool HandleKey(PlaySession* s, const SDL_Keysym& key) {
  if (s->options.log)
    std::printf("key: %s%s\n", (key.mod & KMOD_SHIFT) ? "shift+" : "", SDL_GetKeyName(key.sym));
  if (key.sym == SDLK_ESCAPE) return false;
  if (HandleLiveKey(&s->live, key.sym, key.mod)) return true;
  if (key.sym == SDLK_f) ToggleFullscreen(&s->window);
  return true;
}

// Handles the window's events; false when the user quits.
bool HandleEvents(PlaySession* s) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) return false;
    if (event.type == SDL_MOUSEBUTTONDOWN) Click(s->record, s->options.log);
    if (event.type == SDL_KEYDOWN && !HandleKey(s, event.key.keysym)) return false;
    if (event.type == SDL_AUDIODEVICEREMOVED && s->audio.device != 0 &&
        event.adevice.which == s->audio.device) {
      std::string message;
      LoseAudioDevice(&s->audio, &message);
      std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(message).c_str());
      if (s->options.log) std::printf("audio: %s\n", message.c_str());
    }
  }
  return true;
}

// Renders one frame straight into the texture and puts it on the window.
void RenderIntoWindow(PlaySession* s, const AudioFrame& audio, std::vector<uint32_t>* shown) {
  PlayWindow* w = &s->window;
  LockedFrame frame;
  if (!LockFrame(w, &frame)) return;
  s->record->RenderFrame(frame.pixels, w->width, w->height, frame.pitch, &audio);
  DrawPlayOverlay(&s->overlay, s->live, frame.pixels, w->width, w->height, frame.pitch);
  ShowFrame(w, frame, shown);
}

void StartModule(PlaySession* s) {
  ModuleRecord* record = s->record;
  std::string settings = s->settingsPath;
  if (s->options.debugScripts) {
    LoadModuleSettings(record, s->settingsPath);
    settings = s->temporary + "/debug.ini";
    std::string problem =
        SettingsCopyWith(s->settingsPath, settings, "Debug Scripts (True-False)", "True");
    if (!problem.empty())
      std::fprintf(stderr, "ravlo-play: warning: %s\n", PrintableText(problem).c_str());
    record->ReadSettings(settings.c_str());
  }
  record->StartModule();
  if (s->options.debug) ReportScriptsLeftOut("ravlo-play");
  if (s->options.debugScripts)
    record->ReadSettings(settings.c_str());
  else
    LoadModuleSettings(record, settings);
  record->SetHostQuery(&s->titles.query);
}

// Opens sound and window; false with the reason printed.
bool OpenSoundAndWindow(PlaySession* s) {
  std::string error;
  const PlayOptions& o = s->options;
  if (!OpenPlayAudio(&s->audio, o.audioPath, o.device, &error)) {
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
    return false;
  }
  if (!OpenWindow(&s->window, o.width, o.height, o.fullscreen)) {
    std::fprintf(stderr, "ravlo-play: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(s->audio.description).c_str());
  if (o.log) std::printf("audio: %s\n", s->audio.description.c_str());
  SDL_RendererInfo info;
  if (o.log && SDL_GetRendererInfo(s->window.renderer, &info) == 0)
    std::printf("renderer: %s\n", info.name);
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

double SecondsSince(Uint64 start) {
  return static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
}

}  // namespace

bool SetUpSession(PlaySession* s) {
  if (!OpenSoundAndWindow(s)) return false;
  ChooseTitles(s);
  s->temporary = MakeTemporaryFolder("ravlo-play");
  s->settingsPath =
      s->options.settingsPath.empty() ? DefaultSettingsPath() : s->options.settingsPath;
  if (s->settingsPath.empty()) s->settingsPath = s->temporary + "/ravlo.ini";
  s->notices = ScriptNoticeLog{{}, 0, false};
  InstallScriptNoticeLog(&s->notices);
  if (s->options.frameClock)
    PlatformUseVirtualClock(0);
  else
    PlatformUseRealClock();
  if (s->options.debug)
    std::fprintf(stderr, "ravlo-play: settings: %s\n", PrintableText(s->settingsPath).c_str());
  std::string error;
  if (!EnterScriptsFolder("ravlo-play", s->options.scriptsDir, s->temporary, s->options.debug,
                          &error)) {
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
    return false;
  }
  s->record = QueryModule();
  StartModule(s);
  StartLiveState(&s->live, s->settingsPath, s->options.favouritesOnly, s->options.log);
  if (s->options.watch && !StartLiveWatch(&s->live, s->options.watchFile, &error)) {
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
    return false;
  }
  return true;
}

namespace {

// A read-back of a large frame costs more than the frame itself, so with --log the window is read
// back only on the first frame of each size and on the frame that first shows a new error: often
// enough for the checks, rarely enough that the log's frame counts are the player's own.
constexpr long long kNoCheck = -1;

// The loop's own bookkeeping: the clock, the pacing and the occasional read-back check.
struct LoopState {
  AudioFrameBuilder builder;
  // The module reads the last frame's audio through its pointer between frames too (a key or a
  // saved script that switches a script runs its "init", which may read the spectra), so the
  // record outlives each frame.
  AudioFrame audio{};
  std::vector<uint32_t> shown;
  Uint64 start = 0;
  double due = 0, lastStart = 0;
  bool matched = true;    // every read-back so far showed the frame
  long long checkAt = 0;  // the frame at which the window is read back next (kNoCheck: none)
  size_t nextEvent = 0;
  std::string lastError;  // the live state's error text on the frame before
};

// The time on the frame clock: whole frame times, however long the frames really took.
double FrameClockSeconds(const PlaySession& s) {
  return static_cast<double>(s.frames) / s.options.fps;
}

// What stops the loop before a frame: the time is up, the user or a scripted event quits, or the
// song ended.
bool KeepGoing(PlaySession* s, LoopState* l, double now) {
  if (s->options.seconds > 0 && now >= s->options.seconds) return false;
  if (!HandleEvents(s) || !RunDueEvents(s, &l->nextEvent, now)) return false;
  return !(s->audio.mode == PlayMode::kFile && HeardPosition(&s->audio) < 0);
}

// One frame: the live state, the heard audio, the module's frame with the overlay, and the
// present, with the read-back check when one is due.
void OneFrame(PlaySession* s, LoopState* l) {
  const PlayOptions& o = s->options;
  if (FitTexture(&s->window)) {
    if (o.log) std::printf("frame size %dx%d\n", s->window.width, s->window.height);
    l->checkAt = s->frames;
  }
  if (o.frameClock) PlatformSetVirtualTick(static_cast<uint32_t>(FrameClockSeconds(*s) * 1000.0));
  UpdateLiveState(&s->live);
  // A new error is read back on the frame that first shows it.
  if (o.log && s->live.errorText != l->lastError) l->checkAt = s->frames;
  l->lastError = s->live.errorText;
  AudioFrame& audio = l->audio;
  BuildHeardFrame(&s->audio, &l->builder, &audio);
  for (int8_t v : audio.leftWave)
    s->heardPeak = std::max(s->heardPeak, std::abs(static_cast<int>(v)));
  bool check = o.log && l->checkAt != kNoCheck && s->frames >= l->checkAt;
  double before = SecondsSince(l->start);
  RenderIntoWindow(s, audio, check ? &l->shown : nullptr);
  double rendered = SecondsSince(l->start);
  if (check) {
    bool shows = WindowShowsFrame(&s->window, l->shown);
    l->matched = l->matched && shows;
    if (shows && !s->live.errorText.empty() && s->live.errorText != s->errorInWindow &&
        ErrorTextPixels(s->overlay, l->shown, s->window.width, s->window.height) > 20) {
      s->errorInWindow = s->live.errorText;
      std::printf("window shows the error: %s\n", s->live.errorText.c_str());
    }
    l->checkAt = kNoCheck;
  }
  SDL_RenderPresent(s->window.renderer);
  s->renderSeconds += rendered - before;
  s->presentSeconds += SecondsSince(l->start) - rendered;
  ++s->frames;
}

// The next frame is due one frame time after this one was, or at once when running late; a slow
// stretch is not made up for with a burst of frames. Frame times that pass without a frame of
// their own count as dropped.
void Pace(PlaySession* s, LoopState* l, double started) {
  int fps = s->options.fps;
  if (s->frames > 1)
    s->droppedFrames += std::max(0ll, std::llround((started - l->lastStart) * fps) - 1);
  l->lastStart = started;
  double after = SecondsSince(l->start);
  l->due = std::max(l->due + 1.0 / fps, after);
  if (l->due > after) SDL_Delay(static_cast<Uint32>((l->due - after) * 1000.0));
}

}  // namespace

void RunSession(PlaySession* s) {
  LoopState l;
  InitAudioFrameBuilder(&l.builder, s->options.fps);
  StartHearing(&s->audio);
  l.start = SDL_GetPerformanceCounter();
  for (;;) {
    double now = SecondsSince(l.start);
    if (!KeepGoing(s, &l, s->options.frameClock ? FrameClockSeconds(*s) : now)) break;
    OneFrame(s, &l);
    Pace(s, &l, now);
  }
  if (s->options.log) std::printf("window shows frame: %s\n", l.matched ? "yes" : "no");
  FreeAudioFrameBuilder(&l.builder);
}

namespace {

void PrintRunFigures(const PlaySession& s) {
  double frames = static_cast<double>(std::max(1ll, s.frames));
  std::printf("frames %lld\ndropped frames %lld\nheard peak %d\n", s.frames, s.droppedFrames,
              s.heardPeak);
  std::printf("mean ms a frame: module and overlay %.2f, window %.2f\n",
              1000 * s.renderSeconds / frames, 1000 * s.presentSeconds / frames);
}

}  // namespace

void TearDownSession(PlaySession* s) {
  if (s->record != nullptr) {
    s->record->WriteSettings(s->settingsPath.c_str());
    s->record->StopModule();
  }
  if (s->options.log && s->record != nullptr) PrintRunFigures(*s);
  StopLiveState(&s->live);
  ClosePlayOverlay(&s->overlay);
  PrintScriptNoticeSummary(s->notices);
  ClosePlayAudio(&s->audio);
  CloseWindow(&s->window);
  SDL_Quit();
  if (!s->temporary.empty()) RemoveTree(s->temporary);
}
