// Parsing ravlo-play's options and its scripted events.
#include "host/play/play_options.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/common/option_values.h"
#include "host/common/printable_text.h"
#include "host/common/script_folders.h"

namespace {

// Turns the command line into a PlayOptions and answers --help and --version itself.
// ParsePlayOptions walks the arguments once from left to right and offers each name in turn to the
// flags, the shared settings options, --watch and the options with a value; the first taker ends
// the search, and the first bad argument ends the parse. Window sizes and scripted events are
// checked here by the same parsers the session uses when an event falls due, so a misspelt event
// stops the program at start instead of being passed over in mid-run. The help is this text, the
// settings options' own lines, then kUsageTail.
const char kUsage[] =
    "usage: ravlo-play [options]\n"
    "Shows Ravlo live in a window. Without --audio it visualises the default capture device, or\n"
    "plays the demo track when there is none; one line on standard error says which.\n"
    "  --audio FILE         play this audio file and visualise it\n"
    "  --list-devices       list the capture devices (monitor sources too), with PulseAudio's\n"
    "                       names in brackets and the default one marked, and quit\n"
    "  --device NAME        visualise this capture device: its name as --list-devices shows\n"
    "                       it (\"Monitor of Built-in Audio Analog Stereo\", any case), its\n"
    "                       PulseAudio name (speakers.monitor), or the start of one (\"monitor\")\n"
    "  --scripts DIR        folder holding Moves, Color, WaveForm and Particle (default: here,\n"
    "                       or the shipped library when here holds none of them)\n"
    "  --settings FILE      settings file (default: $XDG_CONFIG_HOME/ravlo/ravlo.ini); the\n"
    "                       favourites and bans are kept beside it in marks.txt\n";
// After the settings options of host/common (--set and its short spellings).
const char kUsageTail[] =
    "  --favourites-only    play only favourite scripts (in the kinds that have favourites)\n"
    "  --watch [FILE]       recompile a script when it is saved (the four script folders, or\n"
    "                       just FILE): it becomes its kind's script at once and is locked, and\n"
    "                       its compile and runtime errors are shown in the window\n"
    "  --size WxH           first window size (default 800x600), at most 8192 a side\n"
    "  --full-size          render at the window's own size; by default the first window size\n"
    "                       is divided by the smallest whole number that brings it within\n"
    "                       640x480 pixels (1920x1080 renders at 640x360), as ravlo-render's\n"
    "                       --render-size, and the window scales that picture up, keeping it\n"
    "                       through resizes and full screen\n"
    "  --fps N              frames a second at most (default 60)\n"
    "  --seconds S          quit after S seconds\n"
    "  --fullscreen         start in full screen\n"
    "  --display N          open the window, and go full screen, on display N (0 is the\n"
    "                       first); without --size and --fullscreen the window opens where,\n"
    "                       as large as, and in the mode it was left in the last run\n"
    "  --title TEXT, --artist TEXT  what the host answers for the song\n"
    "  --follow-player NAME  with a capture source, the title and artist are those of the\n"
    "                       desktop player (over D-Bus, MPRIS) whose bus name holds NAME (any\n"
    "                       case: \"vlc\"); by default of the one that plays\n"
    "  --debug-scripts      show script errors, each once with a count of repeats\n"
    "  --debug              tell on standard error which scripts folders and settings file\n"
    "                       the run uses\n"
    "  --log                print what happens (sizes, clicks, keys, scripts, frame counts) on\n"
    "                       standard output\n"
    "  --events LIST        scripted input at T seconds, for tests and demos: T:click,\n"
    "                       T:resize=WxH, T:key=K (a letter, a capital for Shift, f1, f12,\n"
    "                       space, escape), T:hide, T:show, T:quit\n"
    "  --frame-clock        for tests: --seconds, --events and the scripts' clock move one frame\n"
    "                       time (1/fps) a frame instead of with the real clock, so that a slow\n"
    "                       or busy machine plays the same frames and events, only later\n"
    "  --version            print the version and quit\n"
    "Without --scripts, the scripts come from the current folder when it holds any of Moves, Color,\n"
    "WaveForm and Particle; else from the shipped library joined with the user's own scripts in\n"
    "$XDG_DATA_HOME/ravlo (~/.local/share/ravlo), whose files replace shipped ones of the same name.\n"
    "Keys in the window:\n"
    "  M / C / W / P        next move / color / waveform / particle script; with Shift the\n"
    "                       previous one\n"
    "  L, then M C W P      lock or unlock that kind's current script\n"
    "  B, then M C W P      ban that kind's current script: it is never picked again\n"
    "  S, then M C W P      mark or unmark that kind's current script as a favourite\n"
    "  R                    random cut of everything, without fades\n"
    "  F1 or H              help, with the current script of every kind\n"
    "  click                the module's own list of the scripts in use\n"
    "  I                    the next capture source (its name is shown; the next run without\n"
    "                       --device listens to it again)\n"
    "  Space                pause: the picture stands still until Space again\n"
    "  F12                  screenshot: a PNG in the pictures folder (XDG_PICTURES_DIR,\n"
    "                       ~/Pictures) as large as the picture in the window, named by the\n"
    "                       time and the move and color scripts\n"
    "  F                    full screen          Esc   quit\n"
    "A minimised or hidden window is not drawn, so the player then costs next to nothing.\n";

// No live session is meant to last longer than a year; the bound only keeps the sum finite.
constexpr double kLongestSeconds = 366 * 24 * 3600.0;

// Whether a scripted event is one the session carries out.
bool KnownEvent(const std::string& what) {
  // The parsed values are thrown away: only whether the text parses counts here. RunDueEvents
  // calls the same two parsers again, so a new kind of event must be added both here and there.
  int width, height, key;
  bool shift;
  if (what == "click" || what == "quit" || what == "hide" || what == "show") return true;
  return ParseResizeEvent(what, &width, &height) || ParseKeyEvent(what, &key, &shift);
}

// Splits the list at its commas and each item at its first colon. "2.5:key=F,1:click" gives {2.5,
// "key=F"} and {1, "click"}, which the sort then puts the other way round. An empty list adds
// nothing and passes, as does a comma at the very end, but an empty item between two commas fails
// for want of a colon. On false the items read so far stay in events, so the caller must give up
// the run.
bool ParseEvents(const std::string& list, std::vector<ScriptedEvent>* events) {
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    double at = std::strtod(item.c_str(), &end);
    // The number must end exactly at the colon, so "2s:click" fails. The test is written as !(at
    // >= 0) because a NaN, which strtod accepts as "nan", compares false with everything and would
    // get past at < 0, then upset the sort.
    if (end != item.c_str() + colon || !(at >= 0) || !KnownEvent(item.substr(colon + 1)))
      return false;
    // Events are appended, so a second --events adds to the first, and the sort below covers them
    // together. Being stable, it keeps events of equal time in the order they were given.
    events->push_back({at, item.substr(colon + 1)});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // They are carried out in time order, whatever order the list gives them in.
  std::stable_sort(events->begin(), events->end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.at < b.at; });
  return true;
}

// Judges by the name alone, without looking at the disk, so a file that does not exist still
// counts as the value of --watch.
bool IsScriptFileName(const std::string& name) {
  // An argument with a leading dash is left to be read as the next option, even if it ends like a
  // script.
  if (name.rfind("-", 0) == 0) return false;
  for (const ScriptKindFolder& k : kScriptKindFolders)
    if (HasScriptExtension(name, k.extension)) return true;
  return false;
}

// Used for both --size and resize events, so one bound holds for both: 8192x600 passes, 8193x600
// does not. The bound is tested after the outputs are written, so on false they may hold the
// refused size.
bool ParseWindowSize(const char* text, int* width, int* height) {
  return ParseFrameSize(text, width, height) && *width <= kLargestWindowSide &&
         *height <= kLargestWindowSide;
}

// Options without a value; false when the name is not one.
bool FlagOption(PlayOptions* o, const std::string& name) {
  // --fullscreen sets sizeGiven too, since OpenPlaceOf would otherwise replace the requested mode
  // with the place and mode remembered from the last run.
  if (name == "--list-devices")
    o->listDevices = true;
  else if (name == "--fullscreen")
    o->fullscreen = o->sizeGiven = true;
  else if (name == "--debug-scripts")
    o->debugScripts = true;
  else if (name == "--log")
    o->log = true;
  else if (name == "--favourites-only")
    o->favouritesOnly = true;
  else if (name == "--debug")
    o->debug = true;
  else if (name == "--frame-clock")
    o->frameClock = true;
  else if (name == "--full-size")
    o->fullSize = true;
  else
    return false;
  return true;
}

// Options with a value; *known is false when the name is not one.
bool ValueOption(PlayOptions* o, const std::string& name, const char* value, bool* known) {
  // Receives the parsed whole numbers; the ranges passed below are narrow enough that the casts to
  // int lose nothing.
  long long v = 0;
  *known = true;
  if (name == "--audio")
    o->audioPath = value;
  else if (name == "--device")
    o->device = value;
  else if (name == "--follow-player")
    o->followPlayer = value;
  else if (name == "--scripts")
    o->scriptsDir = value;
  else if (name == "--settings")
    o->settingsPath = value;
  else if (name == "--title") {
    // The separate flag lets an empty title count as an answer: ChooseTitles goes by the flag, not
    // the text, and either flag, for title or artist, keeps the desktop player's titles from being
    // followed.
    o->title = value;
    o->titleGiven = true;
  } else if (name == "--artist") {
    o->artist = value;
    o->artistGiven = true;
  } else if (name == "--size") {
    // Makes OpenPlaceOf ignore the remembered window place. It is set before the size is parsed,
    // which does no harm because a bad size ends the run.
    o->sizeGiven = true;
    return ParseWindowSize(value, &o->width, &o->height);
  } else if (name == "--display") {
    // This range only bounds the number; whether the display exists is known once SDL runs, and
    // OpenPlaceOf checks it then. Without the option, display stays -1, which leaves the choice
    // open.
    if (!ParseWholeNumber(value, 0, 63, &v)) return false;
    o->display = static_cast<int>(v);
  } else if (name == "--fps") {
    // The lower bound of 1 matters: the frame clock and Pace both divide by fps.
    if (!ParseWholeNumber(value, 1, 1000, &v)) return false;
    o->fps = static_cast<int>(v);
  } else if (name == "--seconds")
    return ParseSeconds(value, kLongestSeconds, &o->seconds);
  else if (name == "--events")
    return ParseEvents(value, &o->events);
  else
    *known = false;
  // The branches that only store a value arrive here with true; an unknown name arrives with
  // false, so the caller has to look at known before it reads the result as a bad value.
  return *known;
}

}  // namespace

// On false, key is left unset, and shift too when the "key=" prefix is missing, so neither may be
// used then.
bool ParseKeyEvent(const std::string& what, int* key, bool* shift) {
  if (what.rfind("key=", 0) != 0) return false;
  std::string k = what.substr(4);
  *shift = false;
  // SDL's keycode for a letter is its lowercase ASCII code, so a letter needs no table. "key=F"
  // gives 'f' (70 - 65 + 97 = 102) with shift set, "key=f" the same key without it. Digits and
  // other names are refused.
  if (k == "f1")
    *key = SDLK_F1;
  else if (k == "f12")
    *key = SDLK_F12;
  else if (k == "space")
    *key = SDLK_SPACE;
  else if (k == "escape")
    *key = SDLK_ESCAPE;
  else if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z')
    *key = k[0];
  else if (k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z') {
    *key = k[0] - 'A' + 'a';
    *shift = true;
  } else
    return false;
  return true;
}

// The prefix test comes first, so that skipping its 7 characters cannot run past the end of a
// shorter text.
bool ParseResizeEvent(const std::string& what, int* width, int* height) {
  return what.rfind("resize=", 0) == 0 && ParseWindowSize(what.c_str() + 7, width, height);
}

PlayParse ParsePlayOptions(int argc, char** argv, PlayOptions* o) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    // Answered as soon as it is reached: a bad option before it still gives kError, and whatever
    // follows it is not looked at.
    if (name == "--help" || name == "-h") {
      std::fputs((kUsage + SettingOverrideUsage(23) + kUsageTail).c_str(), stdout);
      return PlayParse::kHelp;
    }
    if (name == "--version") {
      std::printf("ravlo-play %s\n", RAVLO_VERSION);
      return PlayParse::kHelp;
    }
    if (FlagOption(o, name)) continue;
    std::string error;
    // It is given the address of i so that it can step over an argument it uses. kTaken must go on
    // to the next argument, or ValueOption would report the name as unknown.
    const OverrideOption setting = ReadOverrideOption(argc, argv, &i, &o->overrides, &error);
    if (setting == OverrideOption::kBad) std::fprintf(stderr, "ravlo-play: %s\n", error.c_str());
    if (setting == OverrideOption::kBad) return PlayParse::kError;
    if (setting == OverrideOption::kTaken) continue;
    if (name == "--watch") {
      // The file is optional: the next argument is it when it names a script file.
      o->watch = true;
      // "--watch spiral.rms" takes both arguments, while "--watch --log" watches the folders and
      // leaves --log for the next round.
      std::string next = i + 1 < argc ? argv[i + 1] : "";
      if (IsScriptFileName(next)) o->watchFile = argv[++i];
      continue;
    }
    // The next argument is taken whatever it looks like, so a title may begin with a dash.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool known = true;
    // ValueOption is called even when no value follows, because only it can tell an unknown name
    // from a known one whose value is missing. The empty text stands in because a std::string must
    // not be built from a null pointer; the null test afterwards still turns the missing value
    // into an error.
    bool ok = ValueOption(o, name, value != nullptr ? value : "", &known) && value != nullptr;
    // Tested before ok, which is false for an unknown name as well.
    if (!known) {
      if (name.rfind("-", 0) == 0) {
        std::fprintf(stderr, "ravlo-play: unknown option %s (see --help)\n",
                     PrintableText(name).c_str());
      } else {
        std::fprintf(stderr, "ravlo-play: unexpected argument \"%s\" (see --help)\n",
                     PrintableText(name).c_str());
      }
      return PlayParse::kError;
    }
    if (!ok) {
      std::fprintf(stderr, "ravlo-play: bad or missing value for %s (see --help)\n",
                   PrintableText(name).c_str());
      return PlayParse::kError;
    }
    // Steps over the value just used; flags and --watch have gone on to the next round before this
    // point.
    ++i;
  }
  return PlayParse::kRun;
}
