// Parsing and checking ravlo-render's options. Every check that can be made before rendering is
// made here, so that a mistake costs the user no time and leaves nothing behind.
#include "host/render/render_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "host/common/option_values.h"
#include "host/common/render_size.h"

namespace {

// The error text for --fps in ValueOption spells this bound out as a number, so the two must
// change together.
constexpr long kLargestFps = 1000;
// Bounds both the frame count of --frames and each frame number of --click. A count starts at 1,
// but a click may name frame 0.
constexpr long long kMostFrames = 100000000;
constexpr int kMostCrf = 51;  // the encoder's own range is 0..51

// The text comes in two halves because RenderUsage puts the settings options of host/common
// between them.
const char kUsage[] =
    "usage: ravlo-render [options]\n"
    "Renders Ravlo offline on a virtual clock. Without options: about 20 seconds of the demo track\n"
    "at 640x480, 30 frames a second, to ravlo-demo.mp4 in the current directory.\n"
    "  --audio FILE            visualise this audio file (WAV, FLAC, Ogg, MP3) instead of the demo\n"
    "  --scripts DIR           folder holding Moves, Color, WaveForm and Particle (default: here,\n"
    "                          or the shipped library when here holds none of them)\n"
    "  --settings FILE         settings file (default: $XDG_CONFIG_HOME/ravlo/ravlo.ini)\n";
// After the settings options of host/common (--set and its short spellings).
const char kUsageTail[] =
    "  --size WxH              frame size (default 640x480); sides up to 16384, at most\n"
    "                          8192x8192 pixels in all\n"
    "  --pitch P               pixels from one row start to the next (default: the width)\n"
    "  --render-size WxH       the size the module renders a video at, scaled to --size by\n"
    "                          ffmpeg (Lanczos). Default: --size divided by the smallest whole\n"
    "                          number that brings it within 640x480 pixels (1920x1080 renders at\n"
    "                          640x360), because the module's one-pixel lines and trails look\n"
    "                          thin and dark at HD sizes. A run that also writes --png, --still,\n"
    "                          --hash or --changes renders at --size unless this is given; those\n"
    "                          outputs always have the module's size.\n"
    "  --quality Q             H.264 quality: draft (fast, small), good (default) or best\n"
    "  --crf N                 the encoder's constant quality, 0 (lossless) to 51 (worst);\n"
    "                          overrides the quality's own (draft 28, good 22, best 17)\n"
    "  --fps N                 frames a second (default 30)\n"
    "  --seconds S | --frames N  length (default: the audio's length, 20 s for the demo)\n"
    "  --start-tick T          first value of the millisecond clock, also the random seed\n"
    "  --out FILE.mp4          video file (default ravlo-demo.mp4; also .mov, .m4v, .mkv);\n"
    "                          needs the ffmpeg program\n"
    "  --png DIR               one PNG per frame, DIR/frame-000000.png on; frame files of an\n"
    "                          earlier run that this run does not rewrite are removed before\n"
    "                          it renders (only names of the form frame-NNNNNN.png)\n"
    "  --still FILE.png        the last frame as one PNG\n"
    "  --audio-frames FILE     feed raw 1540-byte AudioFrame records instead of decoding audio\n"
    "  --save-audio-frames FILE  write the AudioFrame records this run computed\n"
    "  --hash                  print each frame's number and 64-bit pixel hash\n"
    "  --click F,F,...         click (OnClick) just before these frames render (from 0)\n"
    "  --title TEXT, --artist TEXT  what the host answers for the song (default: the tags)\n"
    "  --debug-scripts         show script errors, each once with a count of repeats\n"
    "  --bans FILE             leave out the scripts banned in this ravlo-play marks file\n"
    "                          (ravlo-play keeps it beside the settings file as marks.txt)\n"
    "  --debug                 tell on standard error which scripts folders and settings file\n"
    "                          the run uses, and at the end where its time went: the module's\n"
    "                          share and the time spent waiting for the video encoder\n"
    "  --gallery FILE.png      every script of the library alone, as one contact sheet, each\n"
    "                          tile with its reaction figures (see --react)\n"
    "  --react                 measure how the library follows the music: renders every script\n"
    "                          alone (a move script, which reads no audio, with the rest of the\n"
    "                          library), and the whole library, and prints each one's beat ratio\n"
    "                          and onset correlation (see the README); 20 s at 192x144 unless\n"
    "                          --seconds, --frames or --size say otherwise\n"
    "  --changes FILE          write each frame's picture change (the mean absolute difference\n"
    "                          from the frame before, over all channels) as one line per frame\n"
    "  --version               print the version and quit\n"
    "A video is written with --out, or when neither --png, --still, --hash, --changes, --gallery nor\n"
    "--react is given. Each output option may be given once, and no two outputs may be one file\n"
    "(nor a file of --png's frames); no output may be a file the run reads.\n"
    "Without --scripts, the scripts come from the current folder when it holds any of Moves, Color,\n"
    "WaveForm and Particle; else from the shipped library joined with the user's own scripts in\n"
    "$XDG_DATA_HOME/ravlo (~/.local/share/ravlo), whose files replace shipped ones of the same name.\n";

// Appends to whatever the list already holds and then tidies the whole of it, so repeated --click
// options add up: "9,3" followed by "3,5" leaves 3, 5, 9. On a bad item it returns at once with
// the earlier items still in the list, which is harmless only because the caller then ends the
// parse with an error.
bool ParseClicks(const char* text, std::vector<long long>* clicks) {
  std::string list = text;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    // After a trailing comma, start equals the length of the list. substr allows that and gives an
    // empty item, which ParseWholeNumber then judges like any other.
    std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long long frame;
    if (!ParseWholeNumber(item.c_str(), 0, kMostFrames, &frame)) return false;
    clicks->push_back(frame);
    // Tested only after the item was stored, so the last item, which has no comma behind it, still
    // counts.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The sort has to come first, because std::unique drops only equal neighbours: 5,2,5 becomes
  // 2,5,5 and then 2,5.
  std::sort(clicks->begin(), clicks->end());
  clicks->erase(std::unique(clicks->begin(), clicks->end()), clicks->end());
  return true;
}

// Options without a value: the flag they set, or null when the name is not one.
bool* FlagOption(RenderOptions* o, const std::string& name) {
  // The result points into *o and nothing is changed here; ParseRenderOptions sets the flag
  // through the pointer.
  if (name == "--debug") return &o->debug;
  if (name == "--hash") return &o->hash;
  if (name == "--debug-scripts") return &o->debugScripts;
  if (name == "--react") return &o->react;
  return nullptr;
}

// Options that take a text value, and where it goes.
std::string* TextOption(RenderOptions* o, const std::string& name) {
  // Only the destination is returned; ParseRenderOptions stores the text once it knows that a
  // value follows. For the inputs, such as --audio, a repeated option overwrites the earlier
  // value.
  if (name == "--audio") return &o->audioPath;
  if (name == "--scripts") return &o->scriptsDir;
  if (name == "--settings") return &o->settingsPath;
  if (name == "--out") return &o->outPath;
  if (name == "--png") return &o->pngDir;
  if (name == "--still") return &o->stillPath;
  if (name == "--audio-frames") return &o->audioFramesPath;
  if (name == "--save-audio-frames") return &o->saveAudioFramesPath;
  if (name == "--gallery") return &o->galleryPath;
  if (name == "--changes") return &o->changesPath;
  if (name == "--bans") return &o->bansPath;
  // The extra flag tells an empty title given on purpose from no title at all, which the text
  // alone could not. It is set during the lookup, so call this function only for an option really
  // present on the command line.
  if (name == "--title") {
    o->titleGiven = true;
    return &o->title;
  }
  if (name == "--artist") {
    o->artistGiven = true;
    return &o->artist;
  }
  return nullptr;
}

// Options with a number or a list; false with *error set when the value is bad.
bool ValueOption(RenderOptions* o, const std::string& name, const char* value, std::string* error,
                 bool* known) {
  // Numbers are range-checked in this wide variable before they are narrowed to the field's type,
  // so no cast below can change a value.
  long long v = 0;
  *known = true;
  // Each branch returns true on success. On a bad value it sets *error and falls out of the chain
  // to the shared return false at the end.
  if (name == "--size") {
    // Lets later code tell a --size that happens to equal the default from no --size at all.
    o->sizeGiven = true;
    // Only the sides are judged here. The area check waits for CheckCombination, because a --pitch
    // later on the line changes how many pixels a row takes.
    if (ParseFrameSize(value, &o->width, &o->height)) return true;
    *error = "bad --size \"" + std::string(value) + "\": give WIDTHxHEIGHT, each 1 to 16384";
  } else if (name == "--render-size") {
    if (ParseFrameSize(value, &o->renderWidth, &o->renderHeight)) return true;
    *error = "bad --render-size \"" + std::string(value) + "\": give WIDTHxHEIGHT, each 1 to 16384";
  } else if (name == "--quality") {
    std::string q = value;
    if (q == "draft") {
      o->quality = VideoQuality::kDraft;
      return true;
    }
    if (q == "good") {
      o->quality = VideoQuality::kGood;
      return true;
    }
    if (q == "best") {
      o->quality = VideoQuality::kBest;
      return true;
    }
    *error = "bad --quality \"" + q + "\": give draft, good or best";
  } else if (name == "--crf") {
    if (ParseWholeNumber(value, 0, kMostCrf, &v)) {
      o->crf = static_cast<int>(v);
      return true;
    }
    *error = "bad --crf \"" + std::string(value) + "\": give a whole number from 0 to 51";
  } else if (name == "--pitch") {
    // The lower bound is 1 because a pitch of 0 means "not given" in CheckCombination. The
    // comparison with the width waits until then too, since --size may still follow.
    if (ParseWholeNumber(value, 1, kLargestSide, &v)) {
      o->pitch = static_cast<int>(v);
      return true;
    }
    *error =
        "bad --pitch \"" + std::string(value) + "\": give a number of pixels, at least the width";
  } else if (name == "--fps") {
    if (ParseWholeNumber(value, 1, kLargestFps, &v)) {
      o->fps = static_cast<int>(v);
      return true;
    }
    *error = "bad --fps \"" + std::string(value) + "\": give a whole number from 1 to 1000";
  } else if (name == "--frames") {
    // At least 1 when given; CheckCombination reads a negative count as "no --frames".
    if (ParseWholeNumber(value, 1, kMostFrames, &v)) {
      o->frames = v;
      return true;
    }
    *error = "bad --frames \"" + std::string(value) + "\": give a whole number of at least 1";
  } else if (name == "--seconds") {
    if (ParseSeconds(value, kLongestSeconds, &o->seconds)) return true;
    *error = "bad --seconds \"" + std::string(value) +
             "\": give a number of seconds above 0, at most 86400";
  } else if (name == "--start-tick") {
    // The upper bound is the largest 32-bit unsigned value, so the cast keeps every accepted
    // number intact.
    if (ParseWholeNumber(value, 0, 4294967295ll, &v)) {
      o->startTick = static_cast<uint32_t>(v);
      return true;
    }
    *error =
        "bad --start-tick \"" + std::string(value) + "\": give a whole number from 0 to 4294967295";
  } else if (name == "--click") {
    if (ParseClicks(value, &o->clicks)) return true;
    *error = "bad --click \"" + std::string(value) + "\": give frame numbers separated by commas";
  } else {
    *known = false;
  }
  return false;
}

// The checks between options.
// A gallery or a reaction table is the run's one output; an output option given beside it would
// be left unwritten without a word. Returns the first such option, or null.
const char* OutputBesideSheet(const RenderOptions& o) {
  if (o.galleryPath.empty() && !o.react) return nullptr;
  // The order decides which option the message names: with --still and --png both beside
  // --gallery, --png is reported, whatever their order on the command line.
  const std::pair<const std::string*, const char*> outputs[] = {
      {&o.outPath, "--out"},
      {&o.pngDir, "--png"},
      {&o.stillPath, "--still"},
      {&o.changesPath, "--changes"},
      {&o.saveAudioFramesPath, "--save-audio-frames"}};
  for (const auto& [path, option] : outputs)
    if (!path->empty()) return option;
  return o.hash ? "--hash" : nullptr;
}

// Expects every option to have been read already, and renderWidth to be still 0 when --render-size
// was not given. It stops at the first problem, so *error holds a single message.
bool CheckCombination(const RenderOptions& o, std::string* error) {
  // The pitch belongs to the rendered frame, so --size sets its minimum only when there is no
  // --render-size. With --size 1920x1080 --render-size 640x360, a pitch of 700 passes here and
  // also passes the later test against 640.
  if (o.pitch != 0 && o.renderWidth == 0 && o.pitch < o.width) {
    *error = "bad --pitch " + std::to_string(o.pitch) + ": it must be at least the width " +
             std::to_string(o.width);
    return false;
  }
  // A frame takes up whole rows including the gap after the visible pixels, so the pitch counts
  // towards the area. 640x7000 alone is 4,480,000 pixels, but with a pitch of 10000 it is
  // 70,000,000 and is refused. The long long type makes the product 64-bit.
  long long rowPixels = o.pitch != 0 ? o.pitch : o.width;
  if (rowPixels * o.height > kLargestArea) {
    *error = "bad --size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
             (o.pitch != 0 ? " with --pitch " + std::to_string(o.pitch) : std::string()) +
             ": a frame holds at most " + std::to_string(kLargestArea) + " pixels (8192x8192)";
    return false;
  }
  // Without --render-size the product is 0 and the test passes.
  if (static_cast<long long>(o.renderWidth) * o.renderHeight > kLargestArea) {
    *error = "bad --render-size " + std::to_string(o.renderWidth) + "x" +
             std::to_string(o.renderHeight) + ": a frame holds at most " +
             std::to_string(kLargestArea) + " pixels (8192x8192)";
    return false;
  }
  if (o.renderWidth != 0 && o.pitch != 0 && o.pitch < o.renderWidth) {
    *error = "bad --pitch " + std::to_string(o.pitch) + ": it must be at least the render width " +
             std::to_string(o.renderWidth);
    return false;
  }
  // A negative value means the option was not given, so both being 0 or more means both were.
  if (o.seconds >= 0 && o.frames >= 0) {
    *error = "give --seconds or --frames, not both";
    return false;
  }
  if (!o.audioPath.empty() && !o.audioFramesPath.empty()) {
    *error = "give --audio or --audio-frames, not both";
    return false;
  }
  // When both conflicts are present, the one with --gallery is reported.
  if (o.react && (!o.galleryPath.empty() || !o.audioFramesPath.empty())) {
    *error = !o.galleryPath.empty()
                 ? "give --react or --gallery, not both"
                 : "--react needs audio to find the onsets in: give --audio, not --audio-frames";
    return false;
  }
  // The check above has already refused --react together with --gallery, so exactly one of them is
  // set here and the message can name it.
  if (const char* dropped = OutputBesideSheet(o)) {
    *error = std::string(o.react ? "--react" : "--gallery") +
             " writes no other output: leave out " + dropped;
    return false;
  }
  // Rounds to the nearest frame. At 30 frames a second, 0.01 s is 0.3 frames, which rounds to 0
  // and is refused, while 0.02 s is 0.6 and gives one frame.
  if (o.seconds >= 0 && std::llround(o.seconds * o.fps) < 1) {
    *error = "--seconds " + std::to_string(o.seconds) + " gives no frame at this --fps";
    return false;
  }
  return true;
}

}  // namespace

const char* RenderUsage() {
  // Static, so the text is built on the first call only and the returned pointer stays valid after
  // the function returns. 26 is the column at which the continued descriptions in both halves
  // start.
  static const std::string usage = kUsage + SettingOverrideUsage(26) + kUsageTail;
  return usage.c_str();
}

// An --out always asks for a video unless a sheet is made; without it, a video is the fallback
// when no other picture output was chosen. --save-audio-frames is not among those, so a run given
// only that still writes a video.
bool WritesVideo(const RenderOptions& o) {
  if (!o.galleryPath.empty() || o.react) return false;
  return !o.outPath.empty() ||
         (o.pngDir.empty() && o.stillPath.empty() && o.changesPath.empty() && !o.hash);
}

// Must run after CheckCombination, which takes a renderWidth of 0 to mean "not given"; here that 0
// is replaced. A second call changes nothing, because the width is no longer 0.
void ChooseRenderSize(RenderOptions* o) {
  if (o->renderWidth != 0) return;
  o->renderWidth = o->width;
  o->renderHeight = o->height;
  // WritesVideo alone is not enough: with --out and --png together it is true, yet the PNG files
  // need the full --size.
  bool videoAlone = WritesVideo(*o) && o->pngDir.empty() && o->stillPath.empty() && !o->hash &&
                    o->changesPath.empty();
  if (!videoAlone) return;
  const RenderSize size = DefaultRenderSize(o->width, o->height);
  o->renderWidth = size.width;
  o->renderHeight = size.height;
}

namespace {
// Options whose value ValueOption parses.
bool IsValueOption(const std::string& name) {
  // Keep this list in step with the branches of ValueOption. A name missing here is reported as an
  // unknown option, and one listed without a branch there would fail with no message.
  static const char* const kValueOptions[] = {
      "--size",       "--pitch", "--fps",         "--frames",  "--seconds",
      "--start-tick", "--click", "--render-size", "--quality", "--crf"};
  for (const char* known : kValueOptions)
    if (name == known) return true;
  return false;
}

// Options that name a file or folder the run writes. Given twice, the first would be dropped
// without a word, so each may be given once.
bool IsOutputOption(const std::string& name) {
  static const char* const kOutputOptions[] = {"--out",     "--png",     "--still",
                                               "--changes", "--gallery", "--save-audio-frames"};
  for (const char* output : kOutputOptions)
    if (name == output) return true;
  return false;
}
}  // namespace

// Reads the arguments from left to right and stops at the first error, so *o may be partly filled
// when the result is not kRun.
ParseResult ParseRenderOptions(int argc, char** argv, RenderOptions* o, std::string* error) {
  std::set<std::string> seenOutputs;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    // Acts as soon as it is reached, so an earlier bad option still wins, and no combination is
    // checked. A --help that follows an option taking a value is that option's value and never
    // gets here.
    if (name == "--help" || name == "-h") return ParseResult::kHelp;
    if (name == "--version") return ParseResult::kVersion;
    if (bool* flag = FlagOption(o, name)) {
      *flag = true;
      continue;
    }
    // Gets the address of i so that it can step past a value it consumes.
    const OverrideOption setting = ReadOverrideOption(argc, argv, &i, &o->overrides, error);
    if (setting == OverrideOption::kBad) return ParseResult::kError;
    if (setting == OverrideOption::kTaken) continue;
    std::string* text = TextOption(o, name);
    // Comes before the test for a missing value, so that an unknown option at the end of the line
    // is called unknown. rfind with position 0 tests only the start of the name, which separates
    // "-x" from a stray "song.wav".
    if (text == nullptr && !IsValueOption(name)) {
      *error = name.rfind("-", 0) == 0 ? "unknown option " + name + " (see --help)"
                                       : "unexpected argument \"" + name + "\" (see --help)";
      return ParseResult::kError;
    }
    if (i + 1 >= argc) {
      *error = "option " + name + " needs a value (see --help)";
      return ParseResult::kError;
    }
    const char* value = argv[++i];
    // insert reports false when the name was already in the set, which makes this the second use.
    // Only the option's name counts, so repeating it with the same path is refused too.
    if (text != nullptr && IsOutputOption(name) && !seenOutputs.insert(name).second) {
      *error = name + " is given twice; a run writes each output once (see --help)";
      return ParseResult::kError;
    }
    if (text != nullptr) {
      *text = value;
      continue;
    }
    bool known = false;
    if (!ValueOption(o, name, value, error, &known)) return ParseResult::kError;
  }
  // The checks between options wait until here because options may come in any order, such as
  // --pitch before the --size it is measured against.
  return CheckCombination(*o, error) ? ParseResult::kRun : ParseResult::kError;
}
