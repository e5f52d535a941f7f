// The gallery and the reaction measure. A script runs alone when it is the only file of its kind in
// a scripts folder; since the module cannot be unloaded and loads its scripts once, each tile is
// rendered by a fresh ravlo-render process over a temporary folder holding that one script. The
// tiles are rendered a few at a time, each also writing its picture changes, which are set against
// the onsets of the audio. The gallery puts the tiles together under headings, with each script's
// name and figures under its tile; --react prints the figures, and those of the whole library.
#include "host/render/gallery.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "host/common/audio_source.h"
#include "host/common/host_files.h"
#include "host/common/image_files.h"
#include "host/common/input_files.h"
#include "host/common/printable_text.h"
#include "host/common/reaction.h"
#include "host/common/script_folders.h"
#include "host/common/settings_file.h"
#include "host/common/text_label.h"
#include "host/render/render_run.h"

extern char** environ;

namespace {

constexpr int kTileWidth = 192;  // tile size when --size is not given
constexpr int kTileHeight = 144;
constexpr double kTileSeconds = 8.0;  // long enough for the figures to mean something
constexpr double kReactSeconds = 20.0;
constexpr int kDemoSampleRate = 44100;
constexpr int kColumns = 6;
constexpr int kMargin = 12;
constexpr int kLabelBand = 38;  // the name, and the figures below it
constexpr int kHeadingBand = 34;
constexpr int kMostParallelTiles = 8;
// A contact sheet is for looking at: tiles beyond this side only make the sheet unwieldy, and the
// sheet itself is held whole in memory while it is put together.
constexpr int kLargestTileSide = 1024;
constexpr long long kLargestSheetArea = 8192ll * 8192;
constexpr uint32_t kBackground = 0x181818;
constexpr uint32_t kLabelColour = 0xE0E0E0;
constexpr uint32_t kFiguresColour = 0xA0A0A0;
constexpr uint32_t kHeadingColour = 0xFFD070;
constexpr uint32_t kFailedTile = 0x502020;

// The whole library is measured as one more tile of this kind.
constexpr int kWholeLibrary = 4;

struct Tile {
  int kind;
  std::string name;    // file name without the extension
  std::string source;  // the script, or for the whole library its scripts folder
  std::string folder;  // the temporary scripts folder
  std::string png;     // empty when no picture is wanted
  std::string changes;
  pid_t child = -1;
  bool rendered = false;
  ReactionFigures figures;
  bool measured = false;
  // A move script gets no audio, so it cannot react alone: it is measured together with the
  // library's scripts of the other kinds, in a tile of its own when the picture is wanted alone.
  bool combined = false;
  int figuresFrom = -1;  // the tile whose figures this one shows, or -1 for its own
};

// Move scripts read no audio variables; they are measured combined with the rest of the library.
constexpr int kMovesKind = 0;

std::vector<Tile> FindScripts(const std::string& root) {
  std::vector<Tile> tiles;
  for (int kind = 0; kind < 4; ++kind) {
    std::string folder = root + "/" + kScriptKindFolders[kind].folder;
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        struct stat status;
        if (HasScriptExtension(name, kScriptKindFolders[kind].extension) &&
            stat((folder + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
          names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      tiles.push_back(
          {kind, FileStem(name), folder + "/" + name, "", "", "", -1, false, {}, false, false, -1});
  }
  return tiles;
}

// A settings file for the tiles: no title overlay, particles started at once, and nothing that
// would rotate away from the one script.
bool WriteTileSettings(const std::string& path) {
  static const char* const kValues[][2] = {{"Show Titles (True-False)", "False"},
                                           {"Particle Chance per Frame (0-100)", "100"},
                                           {"Movemap Hold Time (1/10ths of seconds)", "36000"},
                                           {"Colormap Hold Time (1/10ths of seconds)", "36000"},
                                           {"Waveform Hold Time (1/10ths of seconds)", "36000"},
                                           {"Particle Hold Time (1/10ths of seconds)", "36000"}};
  for (const auto& value : kValues)
    if (!SetIniValue(path, "ravlo", value[0], value[1])) return false;
  return true;
}

// What every tile is rendered with.
struct TileRun {
  std::string work;  // the temporary folder
  std::string settings;
  std::string librarySettings;  // for the whole library: only the titles switched off
  int width, height;
  long long frames;
  std::vector<Tile> library;  // every script, for the tiles that combine one with the rest
};

std::vector<std::string> TileArguments(const RenderOptions& o, const Tile& tile,
                                       const TileRun& run) {
  bool library = tile.kind == kWholeLibrary || tile.combined;
  std::vector<std::string> a = {SelfPath(),
                                "--scripts",
                                tile.folder,
                                "--settings",
                                library ? run.librarySettings : run.settings,
                                "--size",
                                std::to_string(run.width) + "x" + std::to_string(run.height),
                                "--fps",
                                std::to_string(o.fps),
                                "--start-tick",
                                std::to_string(o.startTick),
                                "--frames",
                                std::to_string(run.frames),
                                "--changes",
                                tile.changes};
  if (!tile.png.empty()) a.insert(a.end(), {"--still", tile.png});
  if (!o.audioPath.empty()) a.insert(a.end(), {"--audio", o.audioPath});
  if (!o.audioFramesPath.empty()) a.insert(a.end(), {"--audio-frames", o.audioFramesPath});
  if (o.debugScripts) a.push_back("--debug-scripts");
  return a;
}

bool SpawnTile(const RenderOptions& o, Tile* tile, const TileRun& run) {
  std::vector<std::string> arguments = TileArguments(o, *tile, run);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!o.debugScripts)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  int status = posix_spawn(&tile->child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0;
}

// Copies the script into a folder of its own and starts its renderer; false when that fails. The
// whole library is rendered from its own folder.
bool StartTile(const RenderOptions& o, Tile* tile, size_t index, const TileRun& run,
               bool pictures) {
  std::string base = run.work + "/tile-" + std::to_string(index);
  tile->png = pictures && !tile->combined ? base + ".png" : std::string();
  tile->changes = base + ".changes";
  if (tile->kind == kWholeLibrary) {
    tile->folder = tile->source;
    return SpawnTile(o, tile, run);
  }
  tile->folder = base;
  std::string error, kindFolder = tile->folder + "/" + kScriptKindFolders[tile->kind].folder;
  if (!MakeFolders(kindFolder, &error) ||
      !CopyFileContents(tile->source, kindFolder + "/" + BaseName(tile->source)))
    return false;
  if (tile->combined)
    for (const Tile& other : run.library) {
      if (other.kind == tile->kind || other.kind == kWholeLibrary) continue;
      std::string folder = tile->folder + "/" + kScriptKindFolders[other.kind].folder;
      if (!MakeFolders(folder, &error) ||
          !CopyFileContents(other.source, folder + "/" + BaseName(other.source)))
        return false;
    }
  return SpawnTile(o, tile, run);
}

// Renders the tiles, a few at a time.
void RenderTiles(const RenderOptions& o, std::vector<Tile>* tiles, const TileRun& run,
                 bool pictures) {
  size_t parallel = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostParallelTiles);
  bool terminal = isatty(STDERR_FILENO) == 1;
  std::map<pid_t, Tile*> running;
  size_t next = 0, done = 0;
  while (done < tiles->size()) {
    if (Interrupted() && next < tiles->size()) {
      // Start nothing more, and stop what runs (each removes its own files).
      next = tiles->size();
      for (const auto& entry : running) kill(entry.first, SIGINT);
    }
    for (; next < tiles->size() && running.size() < parallel; ++next) {
      Tile& tile = (*tiles)[next];
      if (StartTile(o, &tile, next, run, pictures))
        running[tile.child] = &tile;
      else
        ++done;
    }
    if (running.empty()) break;
    int status = 0;
    pid_t child = wait(&status);
    if (child < 0 && errno == EINTR) continue;
    if (child < 0) break;
    auto it = running.find(child);
    if (it == running.end()) continue;
    it->second->rendered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    running.erase(it);
    ++done;
    if (terminal)
      std::fprintf(stderr, "\r%s: %zu/%zu scripts\033[K", pictures ? "gallery" : "react", done,
                   tiles->size());
  }
  if (terminal) std::fputs("\n", stderr);
}

std::string Figure(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A tile's figures as its second label line.
std::string FiguresLabel(const ReactionFigures& f) {
  return "beat " + Figure(f.beatRatio, "%.2f") + "  r " + Figure(f.correlation, "%.2f");
}

// The picture changes a tile's run wrote, one a line.
std::vector<double> ReadChanges(const std::string& path) {
  std::vector<double> changes;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    double value;
    while (std::fscanf(file, "%lf", &value) == 1) changes.push_back(value);
    std::fclose(file);
  }
  return changes;
}

// Sets the figures of every tile that rendered from its changes and the audio's onset strengths.
void MeasureTiles(std::vector<Tile>* tiles, const std::vector<double>& strength, int fps) {
  for (Tile& tile : *tiles) {
    if (!tile.rendered) continue;
    std::vector<double> changes = ReadChanges(tile.changes);
    tile.measured = changes.size() == strength.size();
    if (tile.measured) tile.figures = MeasureReaction(strength, changes, fps);
  }
  for (Tile& tile : *tiles) {
    if (tile.figuresFrom < 0) continue;
    const Tile& from = (*tiles)[static_cast<size_t>(tile.figuresFrom)];
    tile.measured = from.measured;
    tile.figures = from.figures;
  }
}

// The audio the tiles hear, as they hear it: the file, or the demo track long enough for the run.
bool TileAudio(const RenderOptions& o, long long frames, AudioSource* audio, std::string* error) {
  if (!o.audioPath.empty()) return LoadAudioFile(o.audioPath.c_str(), audio, error);
  SynthesiseDemoTrack(static_cast<double>(frames) / o.fps + 1.0, kDemoSampleRate, audio);
  audio->loops = true;
  return true;
}

// The contact sheet: a heading per kind, then its tiles in rows with the names under them.
struct Sheet {
  std::vector<uint32_t> pixels;
  int width, height;
  int tileWidth, tileHeight;
  int columns;
  int cellHeight;  // a tile with its name
  int counts[4];   // scripts per kind
  TextLabeller* names;
  TextLabeller* headings;
};

int KindRows(const Sheet& sheet, int kind) {
  return (sheet.counts[kind] + sheet.columns - 1) / sheet.columns;
}

void LayOutSheet(Sheet* sheet, const std::vector<Tile>& tiles, int tileWidth, int tileHeight) {
  std::fill_n(sheet->counts, 4, 0);
  for (const Tile& tile : tiles) ++sheet->counts[tile.kind];
  sheet->tileWidth = tileWidth;
  sheet->tileHeight = tileHeight;
  sheet->columns = std::min(kColumns, *std::max_element(sheet->counts, sheet->counts + 4));
  sheet->cellHeight = tileHeight + kLabelBand + kMargin / 2;
  sheet->width = kMargin + sheet->columns * (tileWidth + kMargin);
  sheet->height = kMargin;
  for (int kind = 0; kind < 4; ++kind)
    if (sheet->counts[kind] > 0)
      sheet->height += kHeadingBand + KindRows(*sheet, kind) * sheet->cellHeight;
}

// Places one tile's picture, or a dark red square when it could not be rendered.
void PlaceTile(Sheet* sheet, int x, int y, const Tile& tile) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0, tw = sheet->tileWidth, th = sheet->tileHeight;
  bool shown = tile.rendered && ReadPngFile(tile.png, &pixels, &w, &h) && w == tw && h == th;
  for (int row = 0; row < th; ++row) {
    uint32_t* out = &sheet->pixels[static_cast<size_t>(y + row) * sheet->width + x];
    if (shown)
      std::copy_n(&pixels[static_cast<size_t>(row) * tw], tw, out);
    else
      std::fill_n(out, tw, kFailedTile);
  }
}

// Draws the heading and the tiles of one kind from row y on; returns the y below them.
int DrawKind(Sheet* sheet, const std::vector<Tile>& tiles, int kind, int y) {
  std::string heading = std::string(kScriptKindFolders[kind].folder) + " (" +
                        std::to_string(sheet->counts[kind]) + ")";
  DrawLabel(sheet->headings, sheet->pixels.data(), sheet->width, sheet->height, sheet->width,
            kMargin, y + 24, heading, kHeadingColour);
  y += kHeadingBand;
  int placed = 0;
  for (const Tile& tile : tiles) {
    if (tile.kind != kind) continue;
    int x = kMargin + placed % sheet->columns * (sheet->tileWidth + kMargin);
    int top = y + placed / sheet->columns * sheet->cellHeight;
    PlaceTile(sheet, x, top, tile);
    DrawCentredLabel(sheet->names, sheet->pixels.data(), sheet->width, sheet->height, sheet->width,
                     x, sheet->tileWidth, top + sheet->tileHeight + 16,
                     tile.rendered ? tile.name : tile.name + " (failed)", kLabelColour);
    if (tile.measured)
      DrawCentredLabel(sheet->names, sheet->pixels.data(), sheet->width, sheet->height,
                       sheet->width, x, sheet->tileWidth, top + sheet->tileHeight + 32,
                       FiguresLabel(tile.figures), kFiguresColour);
    ++placed;
  }
  return y + KindRows(*sheet, kind) * sheet->cellHeight;
}

bool ComposeSheet(const std::vector<Tile>& tiles, int width, int height, const std::string& path,
                  std::string* error) {
  Sheet sheet;
  LayOutSheet(&sheet, tiles, width, height);
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, kBackground);
  sheet.names = OpenTextLabeller(13);
  sheet.headings = OpenTextLabeller(20);
  int y = kMargin;
  for (int kind = 0; kind < 4; ++kind)
    if (sheet.counts[kind] > 0) y = DrawKind(&sheet, tiles, kind, y);
  CloseTextLabeller(sheet.names);
  CloseTextLabeller(sheet.headings);
  return WritePngFile(path, sheet.pixels.data(), sheet.width, sheet.height, sheet.width, error);
}

// Checks before any work that the tiles and the sheet they make have a size one can use; the
// reason when not, else empty.
std::string CheckSheetSize(const std::vector<Tile>& tiles, int width, int height) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width > kLargestTileSide || height > kLargestTileSide)
    return "bad --size " + size + " for a gallery: tiles are at most " +
           std::to_string(kLargestTileSide) + " pixels a side";
  Sheet sheet;
  LayOutSheet(&sheet, tiles, width, height);
  if (static_cast<long long>(sheet.width) * sheet.height > kLargestSheetArea)
    return "bad --size " + size + " for a gallery of " + std::to_string(tiles.size()) +
           " scripts: the sheet would be " + std::to_string(sheet.width) + "x" +
           std::to_string(sheet.height) + "; give smaller tiles";
  return std::string();
}

// Why a file of records cannot be read, or empty when it can (a pipe would block the open).
std::string UnreadableBecause(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    return "it is not a regular file";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  return std::string();
}

// Checks before any work that the sheet can be written.
bool CanWrite(const std::string& path) {
  std::string probe = path + ".partial";
  FILE* file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) return false;
  std::fclose(file);
  unlink(probe.c_str());
  return true;
}

// What stops a gallery before any work, or empty when nothing does.
std::string GalleryProblem(const RenderOptions& o, const std::vector<Tile>& tiles,
                           const std::string& root, int width, int height) {
  const std::string& path = o.galleryPath;
  if (tiles.empty())
    return "no scripts found in the Moves, Color, WaveForm or Particle folders of " + root;
  std::string problem = CheckSheetSize(tiles, width, height);
  if (!problem.empty()) return problem;
  // Every tile would fail on the same bad input; say why once instead.
  AudioSource audio;
  if (!o.audioPath.empty() && !LoadAudioFile(o.audioPath.c_str(), &audio, &problem)) return problem;
  if (!audio.warning.empty())
    std::fprintf(stderr, "ravlo-render: warning: %s\n", PrintableText(audio.warning).c_str());
  if (!audio.downMix.empty())
    std::fprintf(stderr, "ravlo-render: %s\n", PrintableText(audio.downMix).c_str());
  if (!o.audioFramesPath.empty() && !(problem = UnreadableBecause(o.audioFramesPath)).empty())
    return "cannot read audio frames " + o.audioFramesPath + ": " + problem;
  InputFiles inputs;
  AddInputFile(&inputs, o.audioPath, "--audio");
  AddInputFile(&inputs, o.audioFramesPath, "--audio-frames");
  AddScriptFolders(&inputs, root);
  if (!(problem = OutputClash(inputs, path, "--gallery")).empty()) return problem;
  if (IsFolder(path)) return "cannot write " + path + ": it is a folder";
  if (!CanWrite(path)) return "cannot write " + path + ": " + std::strerror(errno);
  return std::string();
}

}  // namespace

namespace {

// The run's length in frames: the options', or the default length at the options' rate.
long long TileFrames(const RenderOptions& o, double defaultSeconds) {
  if (o.frames >= 0) return o.frames;
  return std::max(1ll, std::llround((o.seconds >= 0 ? o.seconds : defaultSeconds) * o.fps));
}

// Sets up the temporary folder and the settings of a run of tiles; false with *error set.
bool PrepareTileRun(TileRun* run, std::string* error) {
  run->settings = run->work + "/tile.ini";
  run->librarySettings = run->work + "/library.ini";
  if (!WriteTileSettings(run->settings) ||
      !SetIniValue(run->librarySettings, "ravlo", "Show Titles (True-False)", "False")) {
    *error = "cannot write the tiles' settings in " + run->work;
    return false;
  }
  return true;
}

// Renders the tiles and measures them; the exit status, 0 when at least one tile was rendered.
int RenderAndMeasure(const RenderOptions& o, std::vector<Tile>* tiles, TileRun* run,
                     bool pictures) {
  std::string error;
  AudioSource audio;
  bool measurable = o.audioFramesPath.empty();
  if (measurable && !TileAudio(o, run->frames, &audio, &error)) {
    RemoveTree(run->work);
    ReportError(error);
    return 1;
  }
  RenderTiles(o, tiles, *run, pictures);
  if (Interrupted()) {
    RemoveTree(run->work);
    ReportError("interrupted");
    return 1;
  }
  if (std::none_of(tiles->begin(), tiles->end(), [](const Tile& t) { return t.rendered; })) {
    RemoveTree(run->work);
    ReportError("no script could be rendered (see --debug-scripts), so no " +
                std::string(pictures ? "gallery was written" : "figures were measured"));
    return 1;
  }
  if (measurable) MeasureTiles(tiles, OnsetStrength(audio, o.fps, run->frames), o.fps);
  return 0;
}

void PrintFigures(const std::vector<Tile>& tiles, const TileRun& run, const RenderOptions& o) {
  std::printf("%lld frames at %d fps, %dx%d, of %s\n", run.frames, o.fps, run.width, run.height,
              o.audioPath.empty() ? "the demo track" : PrintableText(o.audioPath).c_str());
  std::printf("%-28s %10s %12s %4s %7s\n", "script", "beat ratio", "correlation", "lag", "onsets");
  for (const Tile& tile : tiles) {
    std::string name =
        tile.kind == kWholeLibrary
            ? std::string("whole library")
            : PrintableText(std::string(kScriptKindFolders[tile.kind].folder) + "/" + tile.name);
    if (!tile.measured) {
      std::printf("%-28s %10s\n", name.c_str(), "failed");
      continue;
    }
    const ReactionFigures& f = tile.figures;
    std::printf("%-28s %10s %12s %4d %7d\n", name.c_str(), Figure(f.beatRatio, "%.3f").c_str(),
                Figure(f.correlation, "%.3f").c_str(), f.lag, f.onsets);
  }
  std::fflush(stdout);
  // A table of dashes alone would not say why nothing was measured.
  auto hasOnsets = [](const Tile& tile) { return tile.measured && tile.figures.onsets > 0; };
  if (std::none_of(tiles.begin(), tiles.end(), hasOnsets))
    std::fprintf(
        stderr,
        "ravlo-render: no onsets to measure against: the first %g s of a run are left out, "
        "and the rest of this one has none\n",
        kReactionSettleSeconds);
}

}  // namespace

namespace {

// Makes the run's temporary folder and chooses the scripts (which may be joined in it); false with
// *error set. The folder is made even on failure, for the caller to remove.
bool ChooseTileScripts(const RenderOptions& o, const std::string& base, TileRun* run,
                       ScriptChoice* scripts, std::string* error) {
  run->work = MakeTemporaryFolder("ravlo-gallery");
  if (run->work.empty()) {
    *error = "cannot create a temporary folder";
    return false;
  }
  if (!ChooseScripts(AbsolutePath(o.scriptsDir, base), base, ShippedScriptsFolder(),
                     UserScriptsFolder(), run->work, scripts, error))
    return false;
  if (o.debug)
    for (const std::string& line : DescribeScriptChoice(*scripts))
      std::fprintf(stderr, "ravlo-render: %s\n", PrintableText(line).c_str());
  return PrepareTileRun(run, error);
}

// What the gallery and --react share before they differ: paths made absolute, the tiles' size and
// length, the scripts chosen and found. False with *error set (the run's folder, if made, is then
// for the caller to remove).
bool StartTileRun(RenderOptions* o, double defaultSeconds, TileRun* run, ScriptChoice* scripts,
                  std::vector<Tile>* tiles, std::string* error) {
  std::string base = CurrentDirectory();
  for (std::string* path : {&o->galleryPath, &o->audioPath, &o->audioFramesPath})
    *path = AbsolutePath(*path, base);
  run->width = o->sizeGiven ? o->width : kTileWidth;
  run->height = o->sizeGiven ? o->height : kTileHeight;
  run->frames = TileFrames(*o, defaultSeconds);
  if (!ChooseTileScripts(*o, base, run, scripts, error)) return false;
  *tiles = FindScripts(scripts->folder);
  return true;
}

int FailTileRun(const TileRun& run, const std::string& error) {
  if (!run.work.empty()) RemoveTree(run.work);
  ReportError(error);
  return 1;
}

}  // namespace

int RunGallery(RenderOptions o) {
  // From here on an interrupt only stops the run, which then removes its temporary folder.
  CatchInterrupts();
  TileRun run;
  ScriptChoice scripts;
  std::vector<Tile> tiles;
  std::string error;
  if (!StartTileRun(&o, kTileSeconds, &run, &scripts, &tiles, &error))
    return FailTileRun(run, error);
  error = GalleryProblem(o, tiles, scripts.folder, run.width, run.height);
  if (!error.empty()) return FailTileRun(run, error);
  run.library = tiles;
  size_t shown = tiles.size();
  if (o.audioFramesPath.empty())
    for (size_t i = 0; i < shown; ++i) {
      if (tiles[i].kind != kMovesKind) continue;
      Tile measure = tiles[i];
      measure.combined = true;
      tiles[i].figuresFrom = static_cast<int>(tiles.size());
      tiles.push_back(measure);
    }
  int status = RenderAndMeasure(o, &tiles, &run, true);
  if (status != 0) return status;
  tiles.resize(shown);
  long failed =
      std::count_if(tiles.begin(), tiles.end(), [](const Tile& t) { return !t.rendered; });
  bool written = ComposeSheet(tiles, run.width, run.height, o.galleryPath, &error);
  RemoveTree(run.work);
  if (!written) {
    ReportError(error);
    return 1;
  }
  if (failed > 0) std::fprintf(stderr, "ravlo-render: %ld scripts could not be rendered\n", failed);
  return 0;
}

int RunReact(RenderOptions o) {
  CatchInterrupts();
  TileRun run;
  ScriptChoice scripts;
  std::vector<Tile> tiles;
  std::string error;
  if (!StartTileRun(&o, kReactSeconds, &run, &scripts, &tiles, &error))
    return FailTileRun(run, error);
  if (tiles.empty())
    return FailTileRun(
        run,
        "no scripts found in the Moves, Color, WaveForm or Particle folders of " + scripts.folder);
  // A song shorter than the default length is measured whole.
  AudioSource audio;
  if (!o.audioPath.empty() && !LoadAudioFile(o.audioPath.c_str(), &audio, &error))
    return FailTileRun(run, error);
  if (!o.audioPath.empty() && o.frames < 0 && o.seconds < 0)
    run.frames = std::min(run.frames, std::max(1ll, static_cast<long long>(audio.left.size()) *
                                                        o.fps / audio.sampleRate));
  run.library = tiles;
  for (Tile& tile : tiles) tile.combined = tile.kind == kMovesKind;
  tiles.push_back({kWholeLibrary, "", scripts.folder, "", "", "", -1, false, {}, false, false, -1});
  int status = RenderAndMeasure(o, &tiles, &run, false);
  if (status != 0) return status;
  RemoveTree(run.work);
  PrintFigures(tiles, run, o);
  return 0;
}
