// The offline render loop: inputs are opened and outputs checked before anything is rendered, then
// the module runs frame by frame on the virtual clock, and each frame goes to the outputs asked
// for.
#include "host/render/render_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/audio_source.h"
#include "host/common/flash_guard.h"
#include "host/common/frame_clock.h"
#include "host/common/host_files.h"
#include "host/common/host_query.h"
#include "host/common/image_files.h"
#include "host/common/input_files.h"
#include "host/common/option_values.h"
#include "host/common/printable_text.h"
#include "host/common/reaction.h"
#include "host/common/script_folders.h"
#include "host/common/script_limit.h"
#include "host/common/script_marks.h"
#include "host/common/script_notices.h"
#include "host/common/setting_overrides.h"
#include "host/common/settings_file.h"
#include "host/render/flash_report.h"
#include "host/render/progress.h"
#include "host/render/video_output.h"
#include "module/module_record.h"
#include "platform/platform.h"

namespace {

constexpr double kDemoSeconds = 20.0;  // the length of a run without audio or a length option
constexpr int kDemoSampleRate = 44100;

volatile sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

// Everything a run holds open; CleanUp removes whatever was not finished.
struct RenderRun {
  RenderOptions options;
  long long frameCount = 0;
  AudioSource source;
  bool haveSource = false;
  FILE* recordsIn = nullptr;
  long long recordCount = 0;
  FILE* recordsOut = nullptr;
  std::string recordsOutTemporary;
  FILE* changesOut = nullptr;
  std::string changesOutTemporary;
  std::vector<uint32_t> previousFrame;  // for --changes
  bool writesVideo = false;
  VideoOutput video;
  int videoWidth = 0;  // the video's size; the options' width and height are the module's
  int videoHeight = 0;
  std::string temporaryFolder;  // the muxed WAV and a settings copy
  bool madePngFolder = false;   // the --png folder is this run's, to remove when left empty
  bool finished = false;
  std::string settingsPath;
  ScriptMarks marks;  // from --bans
  HostTitles titles;
  ScriptNoticeLog notices;
  FlashGuard guard;     // with --flash-guard
  FlashReport flashes;  // with --flashes
  // Where the run's time went, for --debug: rendering the frames in the module, and waiting for
  // the encoder (blocked on its pipe, and at the end until it has written the file).
  double moduleSeconds = 0;
  double encoderSeconds = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CleanUp(RenderRun* run) {
  if (run->recordsIn != nullptr) std::fclose(run->recordsIn);
  run->recordsIn = nullptr;
  if (run->recordsOut != nullptr) std::fclose(run->recordsOut);
  run->recordsOut = nullptr;
  if (!run->recordsOutTemporary.empty()) unlink(run->recordsOutTemporary.c_str());
  if (run->changesOut != nullptr) std::fclose(run->changesOut);
  run->changesOut = nullptr;
  if (!run->changesOutTemporary.empty()) unlink(run->changesOutTemporary.c_str());
  if (run->writesVideo) AbortVideo(&run->video);
  RemoveTree(run->temporaryFolder);
  // A failed run leaves no folder of its own making behind; rmdir keeps one that holds frames.
  if (run->madePngFolder && !run->finished) rmdir(run->options.pngDir.c_str());
}

int Fail(RenderRun* run, const std::string& message) {
  ReportError(message);
  CleanUp(run);
  return 1;
}

void MakePathsAbsolute(RenderOptions* o) {
  std::string base = CurrentDirectory();
  for (std::string* path : {&o->audioPath, &o->scriptsDir, &o->settingsPath, &o->outPath,
                            &o->pngDir, &o->stillPath, &o->audioFramesPath, &o->saveAudioFramesPath,
                            &o->galleryPath, &o->bansPath, &o->changesPath})
    *path = AbsolutePath(*path, base);
  if (WritesVideo(*o) && o->outPath.empty()) o->outPath = base + "/ravlo-demo.mp4";
}

bool OpenRecords(RenderRun* run, std::string* error) {
  const std::string& path = run->options.audioFramesPath;
  struct stat status;
  // Only a regular file: opening a pipe would wait for a writer for good, out of reach of Ctrl-C.
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    *error = "cannot read audio frames " + path + ": " +
             (S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "it is not a regular file");
    return false;
  }
  run->recordsIn = std::fopen(path.c_str(), "rbe");  // "e": not inherited by ffmpeg
  if (run->recordsIn == nullptr || fstat(fileno(run->recordsIn), &status) != 0) {
    *error = "cannot read audio frames " + path + ": " + std::strerror(errno);
    return false;
  }
  if (status.st_size == 0 || status.st_size % kAudioFrameBytes != 0) {
    *error = "audio frames " + path + " is not a series of " + std::to_string(kAudioFrameBytes) +
             "-byte AudioFrame records";
    return false;
  }
  run->recordCount = status.st_size / kAudioFrameBytes;
  return true;
}

// The run's length in frames, from the options or the input.
long long FrameCount(const RenderRun& run) {
  const RenderOptions& o = run.options;
  if (o.frames >= 0) return o.frames;
  if (o.seconds >= 0) return std::max(1ll, std::llround(o.seconds * o.fps));
  if (!o.audioFramesPath.empty()) return run.recordCount;
  if (!o.audioPath.empty()) {
    long long samples = static_cast<long long>(run.source.left.size());
    return std::max(1ll, (samples * o.fps + run.source.sampleRate - 1) / run.source.sampleRate);
  }
  return static_cast<long long>(kDemoSeconds * o.fps);
}

// An audio file longer than the longest run would plan a render of days: refused before anything
// is rendered, unless the run's length is given.
bool LastsTooLong(const RenderOptions& o, long long frames, int sampleRate, std::string* error) {
  const double seconds = static_cast<double>(frames) / sampleRate;
  if (seconds <= kLongestSeconds) return false;
  char hours[32];
  std::snprintf(hours, sizeof hours, "%.1f", seconds / 3600);
  *error = "audio file " + o.audioPath + " lasts " + hours + " hours at its " +
           std::to_string(sampleRate) +
           " Hz, longer than a run may (24 hours): " + "give --seconds or --frames";
  return true;
}

// Whether the header alone shows the file too long: then it is refused before its days of sound
// are decoded into gigabytes of memory. Files whose length only decoding tells are checked after.
bool HeaderLastsTooLong(const RenderOptions& o, std::string* error) {
  long long frames = 0;
  int sampleRate = 0;
  return o.seconds < 0 && o.frames < 0 &&
         AudioFileLength(o.audioPath.c_str(), &frames, &sampleRate) &&
         LastsTooLong(o, frames, sampleRate, error);
}

bool OpenInputs(RenderRun* run, std::string* error) {
  const RenderOptions& o = run->options;
  if (!CheckSettingsPath(o.settingsPath, error)) return false;
  std::string message;
  // ravlo-play starts a marks file that is not there yet; a render asked for one needs it.
  struct stat marks;
  if (!o.bansPath.empty() && stat(o.bansPath.c_str(), &marks) != 0 && errno == ENOENT) {
    *error = "cannot read --bans " + o.bansPath + ": " + std::strerror(ENOENT);
    return false;
  }
  if (!o.bansPath.empty() && !LoadScriptMarks(o.bansPath, &run->marks, &message)) {
    *error = message;
    return false;
  }
  if (!message.empty()) std::fprintf(stderr, "ravlo-render: %s\n", PrintableText(message).c_str());
  if (!o.audioFramesPath.empty() && !OpenRecords(run, error)) return false;
  if (!o.audioPath.empty()) {
    if (HeaderLastsTooLong(o, error)) return false;
    if (!LoadAudioFile(o.audioPath.c_str(), &run->source, error)) return false;
    if (!run->source.warning.empty())
      std::fprintf(stderr, "ravlo-render: warning: %s\n",
                   PrintableText(run->source.warning).c_str());
    if (!run->source.downMix.empty())
      std::fprintf(stderr, "ravlo-render: %s\n", PrintableText(run->source.downMix).c_str());
    run->haveSource = true;
  }
  if (!o.audioPath.empty() && o.seconds < 0 && o.frames < 0 &&
      LastsTooLong(o, static_cast<long long>(run->source.left.size()), run->source.sampleRate,
                   error))
    return false;
  run->frameCount = FrameCount(*run);
  if (!o.clicks.empty() && o.clicks.back() >= run->frameCount) {
    *error = "bad --click " + std::to_string(o.clicks.back()) + ": the run's frames are 0 to " +
             std::to_string(run->frameCount - 1);
    return false;
  }
  if (!o.audioFramesPath.empty() && run->frameCount > run->recordCount) {
    *error = "audio frames " + o.audioFramesPath + " holds " + std::to_string(run->recordCount) +
             " records, fewer than the " + std::to_string(run->frameCount) + " frames asked for";
    return false;
  }
  if (o.audioPath.empty() && o.audioFramesPath.empty()) {
    SynthesiseDemoTrack(static_cast<double>(run->frameCount) / o.fps + 1.0, kDemoSampleRate,
                        &run->source);
    run->source.loops = true;
    run->haveSource = true;
  }
  return true;
}

// Creates and removes a file in the folder, so that an unwritable target fails before rendering.
bool ProbeWritable(const std::string& file, const std::string& shownName, std::string* error) {
  FILE* probe = std::fopen(file.c_str(), "wb");
  if (probe == nullptr) {
    *error = "cannot write " + shownName + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(probe);
  unlink(file.c_str());
  return true;
}

// Output files must not name a folder: that would only fail when the work is done.
bool NamesAFolder(const RenderOptions& o, std::string* error) {
  for (const std::string* path :
       {&o.outPath, &o.stillPath, &o.saveAudioFramesPath, &o.changesPath}) {
    if (path->empty() || !IsFolder(*path)) continue;
    *error = "cannot write " + *path + ": it is a folder";
    return true;
  }
  return false;
}

bool IsFrameFileName(const char* name) {
  size_t digits = 0;
  if (std::strncmp(name, "frame-", 6) != 0) return false;
  while (name[6 + digits] >= '0' && name[6 + digits] <= '9') ++digits;
  return digits >= 6 && std::strcmp(name + 6 + digits, ".png") == 0;
}

// The name of frame k's file in the --png folder.
std::string FrameFileName(long long k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", k);
  return name;
}

// Whether the run's --png writes a file of this name: one of a frame it renders.
bool IsFrameOfTheRun(const std::string& name, long long frameCount) {
  if (!IsFrameFileName(name.c_str())) return false;
  const long long k = std::strtoll(name.c_str() + 6, nullptr, 10);
  return k < frameCount && name == FrameFileName(k);
}

// The frame files an earlier run left in the --png folder that this run does not write (a longer
// run's later frames), removed before rendering, so that the folder holds one run's frames and an
// encode of it does not mix two runs. Only names of the frame pattern are touched; the clash check
// has made sure that none of them is a file the run reads.
bool RemoveEarlierFrames(const RenderRun& run, std::string* error) {
  const std::string& folder = run.options.pngDir;
  for (const std::string& name : FolderEntryNames(folder)) {
    if (!IsFrameFileName(name.c_str()) || IsFrameOfTheRun(name, run.frameCount)) continue;
    const std::string path = folder + "/" + name;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      *error = "cannot remove the earlier frame " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// The outputs that are one file each, with the options that name them.
struct FileOutput {
  const std::string* path;
  const char* option;
};
constexpr int kFileOutputCount = 4;
std::array<FileOutput, kFileOutputCount> FileOutputs(const RenderOptions& o) {
  return {{{&o.outPath, "--out"},
           {&o.stillPath, "--still"},
           {&o.saveAudioFramesPath, "--save-audio-frames"},
           {&o.changesPath, "--changes"}}};
}

// No output may overwrite what the run reads: the settings file (which the module writes too)
// is checked against the audio and the scripts, and every output against all of them.
bool OutputsClash(RenderRun* run, std::string* error) {
  const RenderOptions& o = run->options;
  InputFiles inputs;
  AddInputFile(&inputs, o.audioPath, "--audio");
  AddInputFile(&inputs, o.audioFramesPath, "--audio-frames");
  AddInputFile(&inputs, o.bansPath, "--bans");
  AddScriptFolders(&inputs, o.scriptsDir);
  *error = OutputClash(inputs, run->settingsPath, "--settings");
  AddInputFile(&inputs, run->settingsPath, "--settings");
  for (const FileOutput& output : FileOutputs(o))
    if (error->empty()) *error = OutputClash(inputs, *output.path, output.option);
  if (error->empty()) *error = FolderOutputClash(inputs, o.pngDir, "--png", IsFrameFileName);
  return !error->empty();
}

// Where a file output lands among the frame files of --png, or on the folder itself: empty when
// it does not.
std::string InPngFolder(const RenderRun& run, const std::string& place) {
  const std::string& folder = run.options.pngDir;
  if (folder.empty()) return std::string();
  const std::string frames = RealFolder(folder);
  if (place == frames) return "the --png folder " + folder;
  if (ParentFolder(place) != frames || !IsFrameOfTheRun(BaseName(place), run.frameCount))
    return std::string();
  return "the --png frame " + folder + "/" + BaseName(place);
}

// Every output is written under a temporary name and renamed into place, so two outputs that land
// on one file would be written over each other: the last one renamed would replace the rest (and
// two written at once would share the temporary file). Each output must land apart, whether two
// paths are spelt alike or reach one place through "." or "..", or folders that are links.
bool OutputsShareAFile(const RenderRun& run, std::string* error) {
  const std::array<FileOutput, kFileOutputCount> outputs = FileOutputs(run.options);
  std::array<std::string, kFileOutputCount> places;
  for (int i = 0; i < kFileOutputCount; ++i) {
    const std::string& path = *outputs[i].path;
    if (path.empty()) continue;
    places[i] = OutputPlace(path);
    std::string other = InPngFolder(run, places[i]);
    for (int j = 0; j < i && other.empty(); ++j)
      if (places[j] == places[i]) other = std::string(outputs[j].option) + " " + *outputs[j].path;
    if (other.empty()) continue;
    *error = std::string(outputs[i].option) + " " + path + " is the same file as " + other +
             ": give each output a file of its own";
    return true;
  }
  return false;
}

// Opens a file to be written as path.partial and renamed into place when the run has finished
// ("e": not inherited by ffmpeg).
bool OpenUnderTemporaryName(const std::string& path, FILE** file, std::string* temporary,
                            std::string* error) {
  *temporary = path + ".partial";
  *file = std::fopen(temporary->c_str(), "wbe");
  if (*file != nullptr) return true;
  *error = "cannot write " + path + ": " + std::strerror(errno);
  temporary->clear();
  return false;
}

bool PrepareOutputs(RenderRun* run, std::string* error) {
  const RenderOptions& o = run->options;
  if (NamesAFolder(o, error) || OutputsClash(run, error) || OutputsShareAFile(*run, error))
    return false;
  run->temporaryFolder = MakeTemporaryFolder("ravlo-render");
  if (run->temporaryFolder.empty()) {
    *error = std::string("cannot create a temporary folder: ") + std::strerror(errno);
    return false;
  }
  if (!o.pngDir.empty()) {
    run->madePngFolder = !FileExists(o.pngDir);
    if (!MakeFolders(o.pngDir, error)) return false;
    if (!ProbeWritable(o.pngDir + "/.ravlo-probe", o.pngDir, error)) return false;
    if (!RemoveEarlierFrames(*run, error)) return false;
  }
  if (!o.stillPath.empty() && !ProbeWritable(o.stillPath + ".partial", o.stillPath, error))
    return false;
  if (!o.saveAudioFramesPath.empty() &&
      !OpenUnderTemporaryName(o.saveAudioFramesPath, &run->recordsOut, &run->recordsOutTemporary,
                              error))
    return false;
  if (!o.changesPath.empty() &&
      !OpenUnderTemporaryName(o.changesPath, &run->changesOut, &run->changesOutTemporary, error))
    return false;
  run->writesVideo = WritesVideo(o);
  return !run->writesVideo || PrepareVideo(&run->video, o.outPath, error);
}

void ChooseTitles(RenderRun* run) {
  const RenderOptions& o = run->options;
  std::string title = run->source.title, artist = run->source.artist;
  if (!o.audioPath.empty() && title.empty()) title = FileStem(o.audioPath);
  if (!o.audioFramesPath.empty()) title = FileStem(o.audioFramesPath);
  InitHostTitles(&run->titles, o.titleGiven ? o.title : title, o.artistGiven ? o.artist : artist);
}

// The settings the module reads: the user's file, or a copy with the command line's settings
// (and with --debug-scripts, script debugging) written in. The copy is read before StartModule as
// well, so that compile errors of the scripts loaded there are shown too.
std::string SettingsToRead(RenderRun* run, ModuleRecord* record) {
  if (run->settingsPath.empty()) run->settingsPath = run->temporaryFolder + "/ravlo.ini";
  SettingOverrides overrides = run->options.overrides;
  if (run->options.debugScripts) overrides.push_back({"Debug Scripts (True-False)", "True"});
  return PrepareRunSettings(record, run->settingsPath, run->temporaryFolder, overrides,
                            "ravlo-render");
}

bool StartModule(RenderRun* run, ModuleRecord* record, std::string* error) {
  run->notices = ScriptNoticeLog{{}, 0, isatty(STDERR_FILENO) == 1};
  InstallScriptNoticeLog(&run->notices);
  PlatformUseVirtualClock(run->options.startTick);
  std::string settings = SettingsToRead(run, record);
  if (run->options.debug)
    std::fprintf(stderr, "ravlo-render: settings: %s\n", PrintableText(run->settingsPath).c_str());
  if (!EnterScriptsFolder("ravlo-render", run->options.scriptsDir, run->temporaryFolder,
                          run->options.debug, error))
    return false;
  record->StartModule();
  if (run->options.debug) ReportScriptsLeftOut("ravlo-render");
  ApplyScriptMarks(run->marks, false);
  ReadRunSettings(record, run->settingsPath, settings);
  record->SetHostQuery(&run->titles.query);
  return true;
}

bool StartVideoOutput(RenderRun* run, std::string* error) {
  const RenderOptions& o = run->options;
  std::string wav;
  bool loop = false;
  if (run->haveSource) {
    // The audio of the run's length, but never more than the source holds: a looping source is
    // written once and repeated by ffmpeg, so long runs need no long temporary file.
    wav = run->temporaryFolder + "/audio.wav";
    long long needed = run->frameCount * run->source.sampleRate / o.fps;
    long long held = static_cast<long long>(run->source.left.size());
    loop = run->source.loops && needed > held;
    if (!WriteWavFile(wav.c_str(), run->source, 0, std::min(needed, held))) {
      *error = "cannot write the temporary audio file " + wav;
      return false;
    }
  }
  VideoFormat format = {o.width,   o.height, run->videoWidth, run->videoHeight, o.fps,
                        o.quality, o.crf};
  if (run->videoWidth % 2 != 0 || run->videoHeight % 2 != 0)
    std::fprintf(
        stderr,
        "ravlo-render: the video is %dx%d: H.264 in yuv420p needs even sides, so %dx%d is padded\n",
        run->videoWidth + run->videoWidth % 2, run->videoHeight + run->videoHeight % 2,
        run->videoWidth, run->videoHeight);
  return StartVideo(&run->video, format, wav, loop, error);
}

bool NextAudioFrame(RenderRun* run, AudioFrameBuilder* builder, long long k, AudioFrame* audio,
                    std::string* error) {
  if (run->recordsIn != nullptr) {
    if (std::fread(audio, kAudioFrameBytes, 1, run->recordsIn) != 1) {
      *error = "cannot read audio frames " + run->options.audioFramesPath;
      return false;
    }
  } else {
    BuildAudioFrameAt(builder, run->source,
                      FrameCentreSample(k, run->options.fps, run->source.sampleRate), audio);
  }
  if (run->recordsOut != nullptr && std::fwrite(audio, kAudioFrameBytes, 1, run->recordsOut) != 1) {
    *error = "cannot write " + run->options.saveAudioFramesPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Hands one finished frame to every output asked for.
bool EmitFrame(RenderRun* run, long long k, const std::vector<uint32_t>& frame,
               std::vector<uint32_t>* packed, std::string* error) {
  const RenderOptions& o = run->options;
  int pitch = o.pitch != 0 ? o.pitch : o.width;
  // Each line is sent at once, so that a reader that has gone (a full disk, a closed pipe) stops
  // the run as a failure instead of letting it render on to a success nobody sees.
  if (o.hash && (std::printf("%lld %016llx\n", k,
                             static_cast<unsigned long long>(
                                 HashFramePixels(frame.data(), o.width, o.height, pitch))) < 0 ||
                 std::fflush(stdout) != 0)) {
    *error = std::string("cannot write the hashes to standard output: ") + std::strerror(errno);
    return false;
  }
  if (!o.pngDir.empty() && !WritePngFile(o.pngDir + "/" + FrameFileName(k), frame.data(), o.width,
                                         o.height, pitch, error))
    return false;
  if (run->changesOut != nullptr) {
    // Frame 0 changes from the black picture before it.
    if (run->previousFrame.empty()) run->previousFrame.assign(frame.size(), 0);
    double change =
        PictureChange(run->previousFrame.data(), frame.data(), o.width, o.height, pitch);
    run->previousFrame = frame;
    if (std::fprintf(run->changesOut, "%.6f\n", change) < 0) {
      *error = "cannot write " + o.changesPath + ": " + std::strerror(errno);
      return false;
    }
  }
  if (o.flashes)
    ReportFlashFrame(&run->flashes, frame.data(), pitch, static_cast<double>(k) / o.fps);
  if (!o.stillPath.empty() && k + 1 == run->frameCount &&
      !WritePngFile(o.stillPath, frame.data(), o.width, o.height, pitch, error))
    return false;
  if (!run->writesVideo) return true;
  const uint32_t* pixels = frame.data();
  if (pitch != o.width) {
    for (int y = 0; y < o.height; ++y)
      std::copy_n(&frame[static_cast<size_t>(y) * pitch], o.width,
                  &(*packed)[static_cast<size_t>(y) * o.width]);
    pixels = packed->data();
  }
  const auto start = std::chrono::steady_clock::now();
  const bool written =
      WriteVideoFrame(&run->video, pixels, static_cast<size_t>(o.width) * o.height * 4);
  run->encoderSeconds += SecondsSince(start);
  if (written) return true;
  *error = "ffmpeg stopped before the video was finished";
  return false;
}

bool RenderFrames(RenderRun* run, ModuleRecord* record, std::string* error) {
  const RenderOptions& o = run->options;
  int pitch = o.pitch != 0 ? o.pitch : o.width;
  std::vector<uint32_t> frame(static_cast<size_t>(pitch) * o.height, 0);
  std::vector<uint32_t> packed(pitch != o.width ? static_cast<size_t>(o.width) * o.height : 0);
  AudioFrameBuilder builder;
  InitAudioFrameBuilder(&builder, o.fps);
  ProgressBar bar;
  StartProgress(&bar, run->frameCount, "frames");
  // Hash lines on the same terminal would be written into the bar's line; they show the
  // progress themselves.
  if (o.hash && isatty(STDOUT_FILENO) == 1) bar.enabled = false;
  AudioFrame audio;
  size_t nextClick = 0;
  bool ok = true;
  run->guard.on = o.flashGuard;
  if (o.flashGuard) ResetFlashGuard(&run->guard, o.width, o.height);
  if (o.flashes) StartFlashReport(&run->flashes, o.width, o.height, stdout);
  for (long long k = 0; k < run->frameCount && ok; ++k) {
    if (interrupted) {
      *error = "interrupted";
      ok = false;
      break;
    }
    ok = NextAudioFrame(run, &builder, k, &audio, error);
    if (!ok) break;
    PlatformSetVirtualTick(FrameTick(o.startTick, k, o.fps));
    for (; nextClick < o.clicks.size() && o.clicks[nextClick] <= k; ++nextClick)
      if (o.clicks[nextClick] == k) record->OnClick();
    const auto start = std::chrono::steady_clock::now();
    record->RenderFrame(frame.data(), o.width, o.height, pitch, &audio);
    run->moduleSeconds += SecondsSince(start);
    // The guard keeps the module's clock, as the live hosts' guards do.
    GuardFlashFrame(&run->guard, frame.data(), o.width, o.height, pitch,
                    FrameTick(o.startTick, k, o.fps) / 1000.0);
    ok = EmitFrame(run, k, frame, &packed, error);
    ShowProgress(&bar, k + 1);
  }
  EndProgress(&bar);
  FreeAudioFrameBuilder(&builder);
  if (ok && o.flashes && !FinishFlashReport(&run->flashes)) {
    *error = std::string("cannot write the flashes to standard output: ") + std::strerror(errno);
    ok = false;
  }
  if (ok && run->guard.softened > 0)
    std::fprintf(stderr, "ravlo-render: the flash guard softened %lld of %lld frames\n",
                 run->guard.softened, run->frameCount);
  std::fflush(stdout);
  return ok;
}

// Closes a file written under its temporary name and renames it into place.
bool CloseIntoPlace(FILE** file, std::string* temporary, const std::string& path,
                    std::string* error) {
  bool closed = std::fclose(*file) == 0;
  *file = nullptr;
  if (!closed || std::rename(temporary->c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  temporary->clear();
  return true;
}

bool FinishOutputs(RenderRun* run, std::string* error) {
  if (run->recordsOut != nullptr && !CloseIntoPlace(&run->recordsOut, &run->recordsOutTemporary,
                                                    run->options.saveAudioFramesPath, error))
    return false;
  if (run->changesOut != nullptr &&
      !CloseIntoPlace(&run->changesOut, &run->changesOutTemporary, run->options.changesPath, error))
    return false;
  if (run->writesVideo) {
    const auto start = std::chrono::steady_clock::now();
    bool finished = FinishVideo(&run->video, error);
    run->encoderSeconds += SecondsSince(start);
    run->writesVideo = false;
    if (!finished) return false;
  }
  return true;
}

}  // namespace

void CatchInterrupts() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, OnInterrupt);
  signal(SIGTERM, OnInterrupt);
}

bool Interrupted() { return interrupted != 0; }

void ReportError(const std::string& message) {
  std::fprintf(stderr, "ravlo-render: %s\n", PrintableText(message).c_str());
}

// The size the module renders at becomes the options' width and height; the video keeps the size
// asked for.
void SplitSizes(RenderRun* run) {
  RenderOptions& o = run->options;
  ChooseRenderSize(&o);
  run->videoWidth = o.width;
  run->videoHeight = o.height;
  o.width = o.renderWidth;
  o.height = o.renderHeight;
}

// The one line a finished video run always ends with, whatever standard output is.
void ReportVideo(const RenderRun& run) {
  struct stat status;
  double megabytes = stat(run.options.outPath.c_str(), &status) == 0 ? status.st_size / 1e6 : 0.0;
  std::fprintf(stderr, "Wrote %s (%.1f s, %.1f MB)\n", PrintableText(run.options.outPath).c_str(),
               static_cast<double>(run.frameCount) / run.options.fps, megabytes);
}

// With --debug: the run's speed against real time, and the shares of the module and of waiting
// for the encoder (the rest is audio analysis, hashing and the other outputs).
void ReportTimes(const RenderRun& run, double seconds) {
  const double length = static_cast<double>(run.frameCount) / run.options.fps;
  std::fprintf(stderr,
               "ravlo-render: %lld frames in %.2f s, %.1f times real time; module %.2f s (%.0f %%)",
               run.frameCount, seconds, seconds > 0 ? length / seconds : 0.0, run.moduleSeconds,
               seconds > 0 ? 100 * run.moduleSeconds / seconds : 0.0);
  if (run.writesVideo || run.encoderSeconds > 0)
    std::fprintf(stderr, ", waiting for the encoder %.2f s (%.0f %%)", run.encoderSeconds,
                 seconds > 0 ? 100 * run.encoderSeconds / seconds : 0.0);
  std::fprintf(stderr, "\n");
}

int RunRender(RenderOptions options) {
  CatchInterrupts();
  RenderRun run;
  run.options = std::move(options);
  MakePathsAbsolute(&run.options);
  SplitSizes(&run);
  std::string error;
  run.settingsPath =
      run.options.settingsPath.empty() ? DefaultSettingsPath() : run.options.settingsPath;
  if (!OpenInputs(&run, &error) || !PrepareOutputs(&run, &error)) return Fail(&run, error);
  ChooseTitles(&run);
  ModuleRecord* record = QueryModule();
  if (!StartModule(&run, record, &error)) return Fail(&run, error);
  if (run.writesVideo && !StartVideoOutput(&run, &error)) return Fail(&run, error);
  const auto start = std::chrono::steady_clock::now();
  bool ok = RenderFrames(&run, record, &error) && FinishOutputs(&run, &error);
  record->StopModule();
  if (ok && run.options.debug) ReportTimes(run, SecondsSince(start));
  PrintScriptNoticeSummary(run.notices);
  if (!ok) return Fail(&run, error);
  run.finished = true;
  bool wroteVideo = WritesVideo(run.options);
  CleanUp(&run);
  if (wroteVideo) ReportVideo(run);
  return 0;
}
