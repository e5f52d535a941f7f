// ravlo-play's session: setting up, the frame loop on the real clock, and tearing down.
#include "host/play/play_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/host_files.h"
#include "host/common/printable_text.h"
#include "host/common/script_folders.h"
#include "host/common/setting_overrides.h"
#include "host/common/script_limit.h"
#include "host/common/settings_file.h"
#include "host/common/work_folders.h"
#include "host/play/capture_devices.h"
#include "host/play/play_desktop.h"
#include "host/play/play_text.h"
#include "platform/platform.h"
#include "platform/posix/text_raster_posix.h"

namespace {

// The run's work folder under $TMPDIR: PREFIX-XXXXXX.
const char kWorkFolderPrefix[] = "ravlo-play";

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
    else if (what == "hide")
      SDL_HideWindow(s->window.window);
    else if (what == "show")
      SDL_ShowWindow(s->window.window);
  }
  return true;
}

void TellOfSource(PlaySession* s, const std::string& message);

// Key I: the next capture source, remembered for the next run.
void ChooseNextSource(PlaySession* s) {
  if (s->audio.mode != PlayMode::kCapture) {
    SayInWindow(&s->live,
                "I chooses a capture source; this run plays " +
                    std::string(s->audio.mode == PlayMode::kFile ? "a file" : "the demo track"));
    return;
  }
  std::string message, error;
  bool opened = NextCapture(&s->audio, &message);
  TellOfSource(s, message);
  if (opened && !s->capturePath.empty() &&
      !SaveRememberedCapture(s->capturePath, s->audio.captureName, &error))
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
}

// A key; false when it quits.
bool HandleKey(PlaySession* s, const SDL_Keysym& key) {
  if (s->options.log)
    std::printf("key: %s%s\n", (key.mod & KMOD_SHIFT) ? "shift+" : "", SDL_GetKeyName(key.sym));
  if (key.sym == SDLK_ESCAPE) return false;
  if (HandleLiveKey(&s->live, key.sym, key.mod)) return true;
  if (key.sym == SDLK_f) ToggleFullscreen(&s->window);
  if (key.sym == SDLK_F12) s->screenshotWanted = true;
  if (key.sym == SDLK_i) ChooseNextSource(s);
  if (key.sym == SDLK_SPACE) {
    s->paused = !s->paused;
    s->frozen.clear();
    SayInWindow(&s->live, s->paused ? "paused (Space goes on)" : "going on");
  }
  return true;
}

// What becomes of the sound source is said on standard error, in the window and in the log.
void TellOfSource(PlaySession* s, const std::string& message) {
  std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(message).c_str());
  if (s->options.log) PrintLogLine("audio: " + message);
  SayInWindow(&s->live, message);
}

void FindSource(PlaySession* s, bool deviceAdded) {
  std::string message;
  if (FindLostCapture(&s->audio, deviceAdded, &message)) TellOfSource(s, message);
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
      TellOfSource(s, message);
    }
    if (event.type == SDL_AUDIODEVICEADDED && event.adevice.iscapture) FindSource(s, true);
  }
  FindSource(s, false);
  return true;
}

// The screenshot F12 asked for, of the module's frame without the overlay, as large as the
// window shows it.
void TakeScreenshot(PlaySession* s, const uint32_t* pixels, int pitch) {
  s->screenshotWanted = false;
  std::string error;
  std::string path =
      SaveScreenshot(pixels, s->window.width, s->window.height, pitch, s->window.shownWidth,
                     s->window.shownHeight, CurrentScriptLabel(s->live, ScriptKind::Move, false),
                     CurrentScriptLabel(s->live, ScriptKind::Color, false), &error);
  if (path.empty())
    std::fprintf(stderr, "ravlo-play: cannot save a screenshot: %s\n",
                 PrintableText(error).c_str());
  SayInWindow(&s->live, path.empty() ? "no screenshot: " + error : "screenshot: " + path);
}

// The module's frame in the locked texture: rendered (and guarded against flashing), or while
// paused the frozen one.
void ModuleFrame(PlaySession* s, const AudioFrame& audio, const LockedFrame& frame) {
  PlayWindow* w = &s->window;
  const size_t rowBytes = static_cast<size_t>(w->width) * 4;
  const size_t pixels = static_cast<size_t>(w->width) * w->height;
  bool thawed = !s->paused || s->frozen.size() != pixels;
  if (thawed) {
    s->record->RenderFrame(frame.pixels, w->width, w->height, frame.pitch, &audio);
    GuardFlashFrame(&s->flashGuard, frame.pixels, w->width, w->height, frame.pitch,
                    PlatformTick() / 1000.0);
  }
  if (s->paused && thawed) s->frozen.resize(pixels);
  for (int y = 0; s->paused && y < w->height; ++y) {
    uint32_t* row = frame.pixels + static_cast<size_t>(y) * frame.pitch;
    uint32_t* kept = s->frozen.data() + static_cast<size_t>(y) * w->width;
    std::memcpy(thawed ? kept : row, thawed ? row : kept, rowBytes);
  }
}

// The path from the module to the screen: the module's frame straight into the texture, the
// overlay over it, and the texture put on the window.
void RenderIntoWindow(PlaySession* s, const AudioFrame& audio, std::vector<uint32_t>* shown) {
  PlayWindow* w = &s->window;
  LockedFrame frame;
  if (!LockFrame(w, &frame)) return;
  ModuleFrame(s, audio, frame);
  if (s->screenshotWanted) TakeScreenshot(s, frame.pixels, frame.pitch);
  DrawPlayOverlay(&s->overlay, s->live, frame.pixels, w->width, w->height, frame.pitch);
  ShowFrame(w, frame, shown);
}

void StartModule(PlaySession* s) {
  SettingOverrides overrides = s->options.overrides;
  if (s->options.debugScripts) overrides.push_back({"Debug Scripts (True-False)", "True"});
  const std::string settings =
      PrepareRunSettings(s->record, s->settingsPath, s->temporary, overrides, "ravlo-play");
  s->record->StartModule();
  if (s->options.debug) ReportScriptsLeftOut("ravlo-play");
  ReadRunSettings(s->record, s->settingsPath, settings);
  s->record->SetHostQuery(&s->titles.query);
}

// A remembered window shows at least this much of itself on a display (enough to grab and move
// it), or it opens centred instead.
constexpr int kLeastVisibleSide = 64;

// Whether a window at the place would show on one of the displays there are now: the place was
// left on a monitor that may since have been unplugged, or on a larger desktop.
bool ShowsOnADisplay(const WindowPlace& p) {
  const SDL_Rect window = {p.x, p.y, p.width, p.height};
  SDL_Rect bounds, seen;
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d)
    if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_IntersectRect(&window, &bounds, &seen) &&
        seen.w >= std::min(kLeastVisibleSide, p.width) &&
        seen.h >= std::min(kLeastVisibleSide, p.height))
      return true;
  return false;
}

// Where the window opens: on the display asked for, else where the last run left it (unless
// the size or full screen was given, and centred when no display shows that place now), else
// centred at the given size.
bool OpenPlaceOf(PlaySession* s, std::string* error) {
  const PlayOptions& o = s->options;
  std::string settings = o.settingsPath.empty() ? DefaultSettingsPath() : o.settingsPath;
  s->placePath = settings.empty() ? "" : WindowPlacePath(settings);
  WindowPlace remembered = s->placePath.empty() ? WindowPlace{} : LoadWindowPlace(s->placePath);
  int displays = SDL_GetNumVideoDisplays();
  if (o.display >= displays) {
    *error = "there is no display " + std::to_string(o.display) + ": this desktop has " +
             std::to_string(displays) + " (0 to " + std::to_string(displays - 1) + ")";
    return false;
  }
  s->place = {static_cast<int>(SDL_WINDOWPOS_CENTERED),
              static_cast<int>(SDL_WINDOWPOS_CENTERED),
              o.width,
              o.height,
              o.fullscreen,
              false};
  if (remembered.known && !o.sizeGiven) s->place = remembered;
  if (remembered.known && !o.sizeGiven && !ShowsOnADisplay(remembered))
    s->place.x = s->place.y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
  if (o.display >= 0) {
    s->place.x = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(o.display));
    s->place.y = s->place.x;
  }
  return true;
}

// The window's place as it is left: its last place and size out of full screen, and whether it
// is in full screen.
void KeepWindowPlace(PlaySession* s) {
  if (s->window.window == nullptr) return;
  bool full = (SDL_GetWindowFlags(s->window.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  s->place.fullscreen = full;
  s->place.known = true;
  if (full) return;
  SDL_GetWindowPosition(s->window.window, &s->place.x, &s->place.y);
  SDL_GetWindowSize(s->window.window, &s->place.width, &s->place.height);
}

// Opens sound and window; false with the reason printed.
bool OpenSoundAndWindow(PlaySession* s) {
  std::string error;
  const PlayOptions& o = s->options;
  std::string settings = o.settingsPath.empty() ? DefaultSettingsPath() : o.settingsPath;
  s->capturePath = settings.empty() ? "" : RememberedCapturePath(settings);
  std::string remembered = s->capturePath.empty() ? "" : LoadRememberedCapture(s->capturePath);
  if (!OpenPlayAudio(&s->audio, o.audioPath, o.device, remembered, &error)) {
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
    return false;
  }
  s->window.fullSize = o.fullSize;
  if (!OpenPlaceOf(s, &error)) {
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
    return false;
  }
  if (!OpenWindow(&s->window, s->place)) {
    std::fprintf(stderr, "ravlo-play: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(s->audio.description).c_str());
  if (o.log) PrintLogLine("audio: " + s->audio.description);
  if (o.log) PrintLogLine("renderer: " + WindowDrawer(&s->window));
  return true;
}

// The window's caption names the song.
void ShowTitles(PlaySession* s) {
  std::string caption = "Ravlo";
  if (!s->titles.artist.empty()) caption += " - " + s->titles.artist;
  if (!s->titles.title.empty()) caption += " - " + s->titles.title;
  SDL_SetWindowTitle(s->window.window, caption.c_str());
}

// What the host answers for the song: the options, else the file's tags or name; in capture mode
// what the desktop's player plays.
void ChooseTitles(PlaySession* s) {
  const PlayOptions& o = s->options;
  std::string title = s->audio.source.title;
  if (title.empty() && !o.audioPath.empty()) title = FileStem(o.audioPath);
  if (s->audio.mode == PlayMode::kCapture) title = "Live";
  InitHostTitles(&s->titles, o.titleGiven ? o.title : title,
                 o.artistGiven ? o.artist : s->audio.source.artist);
  ShowTitles(s);
  // What a capture source plays is what the desktop's player says it plays.
  std::string why;
  if (s->audio.mode == PlayMode::kCapture && !o.titleGiven && !o.artistGiven &&
      !StartMprisTitles(&s->mpris, o.followPlayer, &why) && o.debug)
    std::fprintf(stderr, "ravlo-play: no song titles from the desktop's players: %s\n",
                 why.c_str());
}

// Once a frame: the desktop player's song, when it changed, becomes the host's answer.
void FollowDesktopPlayer(PlaySession* s) {
  if (!PollMprisTitles(&s->mpris)) return;
  s->titles.title = s->mpris.title;
  s->titles.artist = s->mpris.artist;
  ShowTitles(s);
  if (s->options.log)
    PrintLogLine("titles: " + s->titles.artist + " - " + s->titles.title + " (" +
                 (s->mpris.following.empty() ? "no player" : s->mpris.following) + ")");
}

double SecondsSince(Uint64 start) {
  return static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
}

}  // namespace

bool SetUpSession(PlaySession* s) {
  if (!OpenSoundAndWindow(s)) return false;
  ChooseTitles(s);
  // A run that was killed left its folder (the joined scripts) behind; it goes now.
  RemoveAbandonedWorkFolders(kWorkFolderPrefix);
  s->temporary = MakeWorkFolder(kWorkFolderPrefix);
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
  PlatformPosixSetScreenDpiY(kPlayTextDotsPerInch);
  StartModule(s);
  s->flashGuard.on = !s->options.noFlashGuard && FlashGuardSetting(s->settingsPath.c_str());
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
  double due = 0, firstStart = 0;
  bool matched = true;    // every read-back so far showed the frame
  long long checkAt = 0;  // the frame at which the window is read back next (kNoCheck: none)
  size_t nextEvent = 0;
  std::string lastError;  // the live state's error text on the frame before
  bool seen = true;       // the window could be seen on the frame before
  // The frame-clock time the capture source fell silent (-1: it is not), and of the silence
  // last hinted at.
  double silentSince = -1, silenceHinted = -1;
  std::string silentSource;  // the source whose silence is timed
};

// The time on the frame clock: whole frame times, however long the frames really took (those
// of a hidden window too, which are not drawn).
double FrameClockSeconds(const PlaySession& s) {
  return static_cast<double>(s.frames + s.hiddenFrames) / s.options.fps;
}

// A capture source that stays silent this long is said to be silent: the user may have chosen
// the wrong one, or nothing plays.
constexpr double kSilenceHintSeconds = 5;
// Waveform samples (of 128) this small are a silent source's noise floor.
constexpr int kSilentPeak = 1;

// The hint is given once for each silent stretch; the stretch ends with the first sound. A lost
// source is no silent one (the window said it went), and a source found again or newly chosen
// starts a stretch of its own, so that the hint does not replace the news of it at once.
void HintAtSilence(PlaySession* s, LoopState* l, int peak) {
  if (s->audio.mode != PlayMode::kCapture) return;
  double now = s->options.frameClock ? FrameClockSeconds(*s) : SecondsSince(l->start);
  bool otherSource = s->audio.sourceName != l->silentSource;
  l->silentSource = s->audio.sourceName;
  if (peak > kSilentPeak || s->audio.captureLost || l->silentSince < 0 || otherSource) {
    l->silentSince = peak > kSilentPeak || s->audio.captureLost ? -1 : now;
    return;
  }
  if (l->silenceHinted == l->silentSince || now - l->silentSince < kSilenceHintSeconds) return;
  l->silenceHinted = l->silentSince;
  SayInWindow(&s->live, "no sound from " + s->audio.sourceName + " for " +
                            std::to_string(static_cast<int>(kSilenceHintSeconds)) +
                            " seconds: is anything playing? (I picks another source)");
}

// A minimised or hidden window is not drawn into: nobody would see it.
bool WindowSeen(const PlayWindow& w) {
  return (SDL_GetWindowFlags(w.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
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
  int shownWidth = s->window.shownWidth, shownHeight = s->window.shownHeight;
  KeepWindowPlace(s);
  if (FitTexture(&s->window)) {
    if (o.log) std::printf("frame size %dx%d\n", s->window.width, s->window.height);
    l->checkAt = s->frames;
  }
  if (o.log && (shownWidth != s->window.shownWidth || shownHeight != s->window.shownHeight))
    std::printf("window size %dx%d\n", s->window.shownWidth, s->window.shownHeight);
  if (o.frameClock) PlatformSetVirtualTick(static_cast<uint32_t>(FrameClockSeconds(*s) * 1000.0));
  UpdateLiveState(&s->live);
  FollowDesktopPlayer(s);
  bool seen = WindowSeen(s->window);
  if (o.log && seen != l->seen)
    std::printf(seen ? "window seen: drawing again\n" : "window not seen: drawing stops\n");
  l->seen = seen;
  // A new error is read back on the frame that first shows it.
  if (o.log && s->live.errorText != l->lastError) l->checkAt = s->frames;
  l->lastError = s->live.errorText;
  AudioFrame& audio = l->audio;
  BuildHeardFrame(&s->audio, &l->builder, &audio);
  int peak = 0;
  for (int8_t v : audio.leftWave) peak = std::max(peak, std::abs(static_cast<int>(v)));
  for (int8_t v : audio.rightWave) peak = std::max(peak, std::abs(static_cast<int>(v)));
  s->heardPeak = std::max(s->heardPeak, peak);
  HintAtSilence(s, l, peak);
  // Only a window that shows the frame pixel for pixel can be compared with it.
  bool unscaled =
      s->window.shownWidth == s->window.width && s->window.shownHeight == s->window.height;
  if (!seen) {  // the sound is still followed (the no-sound hint needs it), the module not run
    ++s->hiddenFrames;
    return;
  }
  bool check = o.log && unscaled && l->checkAt != kNoCheck && s->frames >= l->checkAt;
  double before = SecondsSince(l->start);
  RenderIntoWindow(s, audio, check ? &l->shown : nullptr);
  double rendered = SecondsSince(l->start);
  if (check) {
    bool shows = WindowShowsFrame(&s->window, l->shown);
    l->matched = l->matched && shows;
    if (shows && !s->live.errorText.empty() && s->live.errorText != s->errorInWindow &&
        ErrorTextPixels(s->overlay, l->shown, s->window.width, s->window.height) > 20) {
      s->errorInWindow = s->live.errorText;
      PrintLogLine("window shows the error: " + s->live.errorText);
      if (ErrorTextAtRightEdge(s->overlay, l->shown, s->window.width, s->window.height) > 0)
        std::printf("the error is cut at the window's right edge\n");
    }
    l->checkAt = kNoCheck;
  }
  PresentWindow(&s->window);
  s->renderSeconds += rendered - before;
  s->presentSeconds += SecondsSince(l->start) - rendered;
  ++s->frames;
}

// The next frame is due one frame time after this one was, or at once when running late; a slow
// stretch is not made up for with a burst of frames. The frames dropped are those the target rate
// asked for since the first frame that were not drawn, so that frames and dropped frames add up to
// the run's time at the target rate.
void Pace(PlaySession* s, LoopState* l, double started) {
  int fps = s->options.fps;
  long long times = s->frames + s->hiddenFrames;
  if (times == 1) l->firstStart = started;
  s->drawingSeconds = started - l->firstStart;
  long long due = std::llround((started - l->firstStart) * fps) + 1;
  s->droppedFrames = std::max(0ll, due - times);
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
  std::printf("seconds from the first frame to the last %.3f\n", s.drawingSeconds);
  std::printf("frame times not drawn (window not seen) %lld\n", s.hiddenFrames);
  std::printf("mean ms a frame: module and overlay %.2f, window %.2f\n",
              1000 * s.renderSeconds / frames, 1000 * s.presentSeconds / frames);
  std::printf("flash guard %s\nsoftened frames %lld\n", s.flashGuard.on ? "on" : "off",
              s.flashGuard.softened);
}

}  // namespace

// The sound device is not closed: SDL's PulseAudio backend takes most of a second to close one,
// which kept the process alive long after its window had gone. Everything that must outlast the
// run is written here; the process then ends at once (EndPlayProcess) and the sound server drops
// the stream with the connection.
void TearDownSession(PlaySession* s) {
  if (s->record != nullptr) {
    s->record->WriteSettings(s->settingsPath.c_str());
    s->record->StopModule();
  }
  if (s->options.log && s->record != nullptr) PrintRunFigures(*s);
  StopLiveState(&s->live);
  StopMprisTitles(&s->mpris);
  ClosePlayOverlay(&s->overlay);
  PrintScriptNoticeSummary(s->notices);
  std::string error;
  if (!s->placePath.empty() && s->place.known && !SaveWindowPlace(s->placePath, s->place, &error))
    std::fprintf(stderr, "ravlo-play: %s\n", PrintableText(error).c_str());
  CloseWindow(&s->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!s->temporary.empty()) RemoveTree(s->temporary);
}

void EndPlayProcess(int status) {
  std::fflush(nullptr);
  _exit(status);
}
