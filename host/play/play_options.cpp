// Parsing ravlo-play's options and its scripted events.
#include "host/play/play_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/common/option_values.h"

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
    "  --log                print what happens (sizes, clicks, frame count) on standard output\n"
    "  --events LIST        scripted input at T seconds, for tests and demos:\n"
    "                       T:click, T:resize=WxH, T:key=f, T:key=escape, T:quit\n";

// No live session is meant to last longer than a year; the bound only keeps the sum finite.
constexpr double kLongestSeconds = 366 * 24 * 3600.0;

// Whether a scripted event is one the session carries out.
bool KnownEvent(const std::string& what) {
  int width, height;
  if (what == "click" || what == "key=f" || what == "key=escape" || what == "quit") return true;
  return ParseResizeEvent(what, &width, &height);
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

bool ParseWindowSize(const char* text, int* width, int* height) {
  return ParseFrameSize(text, width, height) &&
         static_cast<long long>(*width) * *height <= kLargestArea;
}

// Options without a value; false when the name is not one.
bool FlagOption(PlayOptions* o, const std::string& name) {
  if (name == "--list-devices") o->listDevices = true;
  else if (name == "--fullscreen") o->fullscreen = true;
  else if (name == "--debug-scripts") o->debugScripts = true;
  else if (name == "--log") o->log = true;
  else return false;
  return true;
}

// Options with a value; *known is false when the name is not one.
bool ValueOption(PlayOptions* o, const std::string& name, const char* value, bool* known) {
  long long v = 0;
  *known = true;
  if (name == "--audio") o->audioPath = value;
  else if (name == "--device") o->device = value;
  else if (name == "--scripts") o->scriptsDir = value;
  else if (name == "--settings") o->settingsPath = value;
  else if (name == "--title") { o->title = value; o->titleGiven = true; }
  else if (name == "--artist") { o->artist = value; o->artistGiven = true; }
  else if (name == "--size") return ParseWindowSize(value, &o->width, &o->height);
  else if (name == "--fps") { if (!ParseWholeNumber(value, 1, 1000, &v)) return false; o->fps = static_cast<int>(v); }
  else if (name == "--seconds") return ParseSeconds(value, kLongestSeconds, &o->seconds);
  else if (name == "--events") return ParseEvents(value, &o->events);
  else *known = false;
  return *known;
}

}  // namespace

bool ParseResizeEvent(const std::string& what, int* width, int* height) {
  return what.rfind("resize=", 0) == 0 && ParseWindowSize(what.c_str() + 7, width, height);
}

PlayParse ParsePlayOptions(int argc, char** argv, PlayOptions* o) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return PlayParse::kHelp;
    }
    if (FlagOption(o, name)) continue;
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool known = true;
    bool ok = ValueOption(o, name, value != nullptr ? value : "", &known) && value != nullptr;
    if (!known) {
      std::fprintf(stderr, "ravlo-play: unknown option %s (see --help)\n", name.c_str());
      return PlayParse::kError;
    }
    if (!ok) {
      std::fprintf(stderr, "ravlo-play: bad or missing value for %s (see --help)\n", name.c_str());
      return PlayParse::kError;
    }
    ++i;
  }
  return PlayParse::kRun;
}
