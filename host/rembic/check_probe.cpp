#include "host/rembic/check_probe.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "audio/audio_features.h"
#include "host/rembic/check_probe_readers.h"
#include "layers/color/color_script.h"
#include "layers/move/move_map.h"
#include "layers/particle/particle_script.h"
#include "layers/waveform/waveform_script.h"
#include "script/errors.h"
#include "script/evaluator.h"
#include "script/work_budget.h"
#include "script/kind_binding.h"

namespace {

// A few frames at 20 frames a second with a beat on the first and the fifth.
constexpr int kProbeFrames = 8;
constexpr double kProbeFrameSeconds = 0.05;
// The move grid: columns and rows of a 4:3 picture.
constexpr int kGridColumns = 17;
constexpr int kGridRows = 13;
// The picture whose frame of work the other kinds get, as the module gives it to them.
constexpr int kProbeWidth = 640;
constexpr int kProbeHeight = 480;

// This frame's synthetic audio: a low tone that is loud on a beat and soft between beats, with a
// little hiss, and spectra whose bass rises with the beat.
struct ProbeAudio {
  int8_t left[512], right[512], leftSpectrum[256], rightSpectrum[256];
};

void MakeAudio(int frame, ProbeAudio& audio) {
  const bool beat = frame % 4 == 0;
  const double loudness = beat ? 110 : 30;
  uint32_t noise = 1234567u + static_cast<uint32_t>(frame);
  for (int i = 0; i < 512; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double hiss = static_cast<double>((noise >> 16) % 17) - 8;
    const double tone = loudness * std::sin(i * 2 * 3.141592653589793 * 3 / 512);
    audio.left[i] = static_cast<int8_t>(std::lround(std::fmax(-128, std::fmin(127, tone + hiss))));
    audio.right[i] =
        static_cast<int8_t>(std::lround(std::fmax(-128, std::fmin(127, 0.8 * tone - hiss))));
  }
  for (int i = 0; i < 256; ++i) {
    const double level = (i < 24 ? (beat ? 120 : 40) : 60 - i / 5.0);
    audio.leftSpectrum[i] = static_cast<int8_t>(level);
    audio.rightSpectrum[i] = static_cast<int8_t>(level * 0.9);
  }
  ComputeAudioFeatures(audio.left, audio.right, audio.leftSpectrum, audio.rightSpectrum);
}

// What one output variable held over the whole probe.
struct Watch {
  const char* range = "";  // the values that show anything, as the warning names them
  int samples = 0;
  int notFinite = 0;
  int below = 0;  // below the range that shows anything
  int above = 0;
  int far = 0;            // outside it by more than its own width, as a colour written in 0..255 is
  bool position = false;  // a place in script space, -1..1
};

struct Probe {
  int litEntries = 0;       // palette entries that are not black
  int colouredEntries = 0;  // palette entries probed, and whether any differed from the first
  int32_t firstColour = 0;
  bool coloursDiffer = false;
  // Waveform paths joined by lines whose points all fell on one pixel in every frame: their lines
  // have no length, so nothing of them is drawn.
  std::vector<int> stillPaths;
  std::map<std::string, Watch> watches;
  std::vector<std::string> order;
  std::map<std::string, int> runtimeErrors;
  std::vector<std::string> errorOrder;
};

// Values below lo or above hi show nothing; range says which values those are, in words.
void Sample(Probe& probe, const std::string& name, double value, double lo, double hi,
            const char* range) {
  auto [it, fresh] = probe.watches.try_emplace(name);
  if (fresh) probe.order.push_back(name);
  Watch& watch = it->second;
  watch.range = range;
  ++watch.samples;
  if (!std::isfinite(value)) {
    ++watch.notFinite;
  } else if (value < lo) {
    ++watch.below;
  } else if (value > hi) {
    ++watch.above;
  }
  const double width = hi - lo;
  if (width < 1e300 && (value < lo - width || value > hi + width)) ++watch.far;
  watch.position = lo == -1 && hi == 1;
}

void HearRuntimeError(const ScriptErrorReport& report, void* context) {
  if (report.kind != ScriptErrorKind::Runtime) return;
  auto* probe = static_cast<Probe*>(context);
  std::string text = report.message;
  const size_t reason = text.find("\n\n");
  if (reason != std::string::npos) text = text.substr(reason + 2);
  if (probe->runtimeErrors[text]++ == 0) probe->errorOrder.push_back(text);
}

void RunMove(Script* script, Probe& probe) {
  BindMoveScript(script);
  const MoveBinding& b = ScriptMoveBinding(script);
  if (b.moveBlock == nullptr) return;
  BeginFrameWork(script, kGridColumns, kGridRows);
  for (int row = 0; row < kGridRows && !OutOfWork(script); ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      double x = -1 + 2.0 * column / (kGridColumns - 1);
      double y = -1 + 2.0 * row / (kGridRows - 1);
      MovePixel(script, x, y);
      if (b.usePolar) {
        Sample(probe, "SrcRadius", *b.srcRadius, -1e300, 1e300, "");
        Sample(probe, "SrcTheta", *b.srcTheta, -1e300, 1e300, "");
      } else {
        Sample(probe, "SrcX", *b.srcX, -1, 1, "outside -1..1");
        Sample(probe, "SrcY", *b.srcY, -1, 1, "outside -1..1");
      }
    }
  }
  EndFrameWork(script);
}

void NoteColour(Probe& probe, int32_t red, int32_t green, int32_t blue) {
  const int32_t colour = red << 16 | green << 8 | blue;
  if (probe.colouredEntries++ == 0) probe.firstColour = colour;
  if (colour != probe.firstColour) probe.coloursDiffer = true;
}

void RunColor(Script* script, Probe& probe) {
  BindColorScript(script);
  ColorBinding& c = ScriptColorBinding(script);
  if (c.colorBlock == nullptr) return;
  ProbeAudio audio;
  for (int frame = 0; frame < kProbeFrames; ++frame) {
    MakeAudio(frame, audio);
    RefreshAudioVariables(ScriptAudioBinding(script));
    *c.time = frame * kProbeFrameSeconds;
    BeginFrameWork(script, kProbeWidth, kProbeHeight);
    for (int i = 0; i < 256 && !OutOfWork(script); ++i) {
      *c.value = i / 256.0;
      EvaluateWithinWork(script, c.colorBlock);
      if (c.useHsv) {
        Sample(probe, "H", *c.h, -1e300, 1e300, "");
        Sample(probe, "S", *c.s, 0, 1, "outside 0..1");
        Sample(probe, "V", *c.v, 0, 1, "outside 0..1");
        int32_t red, green, blue;
        ConvertHsv(c, &red, &green, &blue);  // the module keeps what the conversion leaves
        if (red + green + blue > 0) ++probe.litEntries;
        NoteColour(probe, red, green, blue);
      } else {
        Sample(probe, "R", *c.r, 0, 1, "outside 0..1");
        Sample(probe, "G", *c.g, 0, 1, "outside 0..1");
        Sample(probe, "B", *c.b, 0, 1, "outside 0..1");
        const int32_t red = ChannelByte(*c.r * 256), green = ChannelByte(*c.g * 256),
                      blue = ChannelByte(*c.b * 256);
        if (red + green + blue > 0) ++probe.litEntries;
        NoteColour(probe, red, green, blue);
      }
    }
    EndFrameWork(script);
  }
}

std::string PathName(const char* stem, int path) { return stem + std::to_string(path); }

// A script-space position as the pixel the module puts it on, without UseAspect.
int32_t PixelOf(double value, int32_t size) { return ToInt32(value * (size / 2) + size / 2); }

void RunWaveform(Script* script, Probe& probe) {
  BindWaveformScript(script);
  WaveformBinding& b = ScriptWaveformBinding(script);
  if (b.waveformBlock == nullptr) return;
  bool moved[kWavePathTables] = {};
  ProbeAudio audio;
  for (int frame = 0; frame < kProbeFrames; ++frame) {
    MakeAudio(frame, audio);
    RefreshAudioVariables(ScriptAudioBinding(script));
    *b.time = frame * kProbeFrameSeconds;
    BeginFrameWork(script, kProbeWidth, kProbeHeight);
    if (b.newlineBlock != nullptr) EvaluateWithinWork(script, b.newlineBlock);
    int32_t firstX[kWavePathTables] = {}, firstY[kWavePathTables] = {};
    for (int i = 0; i < b.steps && !OutOfWork(script); ++i) {
      const int index = i * 512 / b.steps;
      *b.step = static_cast<double>(i) / b.steps;
      *b.left = audio.left[index] / 128.0;
      *b.right = audio.right[index] / 128.0;
      *b.mid = (*b.left + *b.right) / 2;
      EvaluateWithinWork(script, b.waveformBlock);
      for (int j = 0; j < b.paths; ++j) {
        const int32_t px = PixelOf(*b.x[j], kProbeWidth), py = PixelOf(*b.y[j], kProbeHeight);
        if (i == 0) {
          firstX[j] = px;
          firstY[j] = py;
        } else if (px != firstX[j] || py != firstY[j]) {
          moved[j] = true;
        }
        Sample(probe, PathName("X", j), *b.x[j], -1, 1, "outside -1..1");
        Sample(probe, PathName("Y", j), *b.y[j], -1, 1, "outside -1..1");
        Sample(probe, PathName("Fade", j), *b.fade[j], -1e300, 0.999, "1 or more");
      }
    }
    EndFrameWork(script);
  }
  for (int j = 0; j < b.paths; ++j) {
    if (!moved[j] && !b.noLines[j]) probe.stillPaths.push_back(j);
  }
}

void RunParticle(Script* script, Probe& probe) {
  BindParticleScript(script);
  ParticleBinding& b = ScriptParticleBinding(script);
  if (b.particleBlock == nullptr) return;
  ProbeAudio audio;
  for (int frame = 0; frame < kProbeFrames; ++frame) {
    MakeAudio(frame, audio);
    RefreshAudioVariables(ScriptAudioBinding(script));
    *b.time = frame * kProbeFrameSeconds;
    BeginFrameWork(script, kProbeWidth, kProbeHeight);
    if (b.newFrameBlock != nullptr) EvaluateWithinWork(script, b.newFrameBlock);
    for (int i = 0; i < b.numParticles && !OutOfWork(script); ++i) {
      *b.particle = i;
      EvaluateWithinWork(script, b.particleBlock);
      Sample(probe, "X", *b.x, -1, 1, "outside -1..1");
      Sample(probe, "Y", *b.y, -1, 1, "outside -1..1");
      Sample(probe, "Fade", *b.fade, -1e300, 0.999, "1 or more");
      // A line ignores the size; a disc smaller than 1/16 pixel is not drawn.
      if (ToInt32(*b.style) != 2) Sample(probe, "Size", *b.size, 1e-4, 1e300, "0 or less");
    }
    EndFrameWork(script);
  }
}

// What it means when a result is never usable, by kind.
const char* Unit(const CheckKind& kind) {
  switch (kind.kind) {
    case ScriptKind::Move:
      return "pixel";
    case ScriptKind::Color:
      return "palette entry";
    case ScriptKind::Waveform:
      return "step";
    case ScriptKind::Particle:
      return "particle";
  }
  return "evaluation";
}

int MainBlockLine(const Script* script, const CheckKind& kind) {
  for (int32_t i = 0; i < script->blockCount; ++i) {
    if (EditDistance(script->blockNames[i], kind.mainBlock) == 0) return script->blockLines[i];
  }
  return 1;
}

// The mode flag of a bound script: UsePolar for a move script, UseHSV for a color script.
bool ScriptFlagOf(Script* script, ScriptKind kind) {
  if (kind == ScriptKind::Move) return ScriptMoveBinding(script).usePolar != 0;
  if (kind == ScriptKind::Color) return ScriptColorBinding(script).useHsv != 0;
  return false;
}

// The answers a mode flag selects, and the ones it leaves unread.
struct ModeAnswer {
  ScriptKind kind;
  const char* flag;
  std::vector<const char*> onNames;   // read when the flag is on
  std::vector<const char*> offNames;  // read when it is off
};
const ModeAnswer kModeAnswers[] = {
    {ScriptKind::Move, "UsePolar", {"SrcRadius", "SrcTheta"}, {"SrcX", "SrcY"}},
    {ScriptKind::Color, "UseHSV", {"H", "S", "V"}, {"R", "G", "B"}},
};

bool SetsAny(const NameSet& set, const std::vector<const char*>& names) {
  for (const char* name : names) {
    if (set.count(name) != 0) return true;
  }
  return false;
}

std::string Listed(const std::vector<const char*>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += std::string("'$") + names[i] + "'";
  }
  return list;
}

// A script that answers only in the variables its mode leaves unread: the flag as the binding
// read it after init decides which answer the module takes.
void ModeWarnings(Script* script, const CheckKind& kind, int line,
                  std::vector<CheckWarning>& warnings) {
  const NameSet sets = NamesTheScriptSets(script);
  for (const ModeAnswer& mode : kModeAnswers) {
    if (mode.kind != kind.kind) continue;
    const bool on = ScriptFlagOf(script, kind.kind);
    const std::vector<const char*>& read = on ? mode.onNames : mode.offNames;
    const std::vector<const char*>& unread = on ? mode.offNames : mode.onNames;
    if (SetsAny(sets, read) || !SetsAny(sets, unread)) continue;
    warnings.push_back({line, std::string("probe: ") + mode.flag + " is " + (on ? "on" : "off") +
                                  ", so the module reads " + Listed(read) + ", not " +
                                  Listed(unread) + " that the script sets"});
  }
}

void RunKind(Script* script, const CheckKind& kind, Probe& probe) {
  switch (kind.kind) {
    case ScriptKind::Move:
      RunMove(script, probe);
      break;
    case ScriptKind::Color:
      RunColor(script, probe);
      break;
    case ScriptKind::Waveform:
      RunWaveform(script, probe);
      break;
    case ScriptKind::Particle:
      RunParticle(script, probe);
      break;
  }
}

// "at every probed pixel", or "at 250 of 256 probed palette entries" when most but not all were.
std::string HowMany(int count, int samples, const CheckKind& kind) {
  if (count == samples) return std::string(" at every probed ") + Unit(kind);
  const std::string unit = Unit(kind);
  return " at " + std::to_string(count) + " of " + std::to_string(samples) + " probed " +
         (unit == "palette entry" ? "palette entries" : unit + "s");
}

// Each watched result that was NaN or infinite, or outside what shows, at every sample; a place
// outside the picture at most samples; any other result far outside its range at most samples, as
// a colour written in 0..255 is everywhere but at 0. (A colour or fade a little beyond its range
// is how many scripts saturate on purpose.)
void ResultWarnings(const Probe& probe, const CheckKind& kind, int line,
                    std::vector<CheckWarning>& warnings) {
  for (const std::string& name : probe.order) {
    const Watch& w = probe.watches.at(name);
    const std::string shown = "probe: '$" + name + "'";
    if (w.notFinite == w.samples) {
      warnings.push_back(
          {line, shown + " is NaN or infinite" + HowMany(w.samples, w.samples, kind)});
    } else if (w.notFinite + w.below == w.samples || w.notFinite + w.above == w.samples) {
      warnings.push_back({line, shown + " is " + w.range + HowMany(w.samples, w.samples, kind)});
    } else if (w.position && 2 * (w.notFinite + w.below + w.above) > w.samples) {
      warnings.push_back({line, shown + " is " + w.range +
                                    HowMany(w.notFinite + w.below + w.above, w.samples, kind)});
    } else if (2 * (w.notFinite + w.far) > w.samples) {
      warnings.push_back(
          {line, shown + " is far " + w.range + HowMany(w.notFinite + w.far, w.samples, kind)});
    }
  }
}

// Paths that stay on one pixel, a run of neighbours in one warning ("paths 1 to 14").
void StillPathWarnings(const Probe& probe, int line, std::vector<CheckWarning>& warnings) {
  const std::vector<int>& still = probe.stillPaths;
  for (size_t first = 0; first < still.size();) {
    size_t last = first;
    while (last + 1 < still.size() && still[last + 1] == still[last] + 1) ++last;
    const std::string which = first == last ? "path " + std::to_string(still[first]) + " stays"
                                            : "paths " + std::to_string(still[first]) + " to " +
                                                  std::to_string(still[last]) + " stay";
    warnings.push_back({line, "probe: " + which + " on one pixel in every probed frame, so " +
                                  (first == last ? "its lines have no length and it draws nothing"
                                                 : "their lines have no length and they draw "
                                                   "nothing")});
    first = last + 1;
  }
}

// A palette of one colour, the same at every entry of every frame, does not follow $value; a
// black one has its own warning.
void FlatPaletteWarning(const Probe& probe, const CheckKind& kind, int line,
                        std::vector<CheckWarning>& warnings) {
  if (kind.kind != ScriptKind::Color || probe.colouredEntries == 0 || probe.coloursDiffer ||
      probe.litEntries == 0) {
    return;
  }
  char colour[16];
  std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(probe.firstColour));
  warnings.push_back({line, std::string("probe: the palette is one colour (") + colour +
                                ") at every probed entry and frame: it does not follow '$value'"});
}

}  // namespace

std::vector<CheckWarning> ProbeScript(Script* script, const CheckKind& kind) {
  Probe probe;
  SetScriptErrorHook(HearRuntimeError, &probe);
  AudioReaders readers;
  WatchAudioReaders(script, readers);
  RunKind(script, kind, probe);
  StopWatchingAudioReaders();
  SetScriptErrorHook(nullptr, nullptr);
  const int line = MainBlockLine(script, kind);
  std::vector<CheckWarning> warnings;
  ResultWarnings(probe, kind, line, warnings);
  ModeWarnings(script, kind, line, warnings);
  StillPathWarnings(probe, line, warnings);
  // A black palette is worth a word of its own only when no result above already explains it.
  if (kind.kind == ScriptKind::Color && !probe.watches.empty() && probe.litEntries == 0 &&
      warnings.empty()) {
    warnings.push_back({line, "probe: the palette is black at every probed entry"});
  }
  FlatPaletteWarning(probe, kind, line, warnings);
  for (CheckWarning& warning : ReaderWarnings(readers)) warnings.push_back(warning);
  for (const std::string& text : probe.errorOrder) {
    const int count = probe.runtimeErrors[text];
    const std::string times = count == 1 ? "" : " " + std::to_string(count) + " times";
    warnings.push_back({line, "probe: runtime error" + times + ": " + text});
  }
  return warnings;
}
