// The gallery. A script runs alone when it is the only file of its kind in a scripts folder; since
// the module cannot be unloaded and loads its scripts once, each tile is rendered by a fresh
// ravlo-render process over a temporary folder holding that one script. The tiles are rendered a
// few at a time and put together under headings, with each script's name under its tile.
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
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "host/common/audio_source.h"
#include "host/common/host_files.h"
#include "host/common/image_files.h"
#include "host/common/input_files.h"
#include "host/common/script_folders.h"
#include "host/common/settings_file.h"
#include "host/common/text_label.h"
#include "host/render/render_run.h"

extern char** environ;

namespace {

constexpr int kTileWidth = 192;  // tile size when --size is not given
constexpr int kTileHeight = 144;
constexpr double kTileSeconds = 4.0;
constexpr int kColumns = 6;
constexpr int kMargin = 12;
constexpr int kLabelBand = 22;
constexpr int kHeadingBand = 34;
constexpr int kMostParallelTiles = 8;
// A contact sheet is for looking at: tiles beyond this side only make the sheet unwieldy, and the
// sheet itself is held whole in memory while it is put together.
constexpr int kLargestTileSide = 1024;
constexpr long long kLargestSheetArea = 8192ll * 8192;
constexpr uint32_t kBackground = 0x181818;
constexpr uint32_t kLabelColour = 0xE0E0E0;
constexpr uint32_t kHeadingColour = 0xFFD070;
constexpr uint32_t kFailedTile = 0x502020;

struct Tile {
  int kind;
  std::string name;  // file name without the extension
  std::string source;
  std::string folder;  // the temporary scripts folder
  std::string png;
  pid_t child = -1;
  bool rendered = false;
};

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
      tiles.push_back({kind, FileStem(name), folder + "/" + name, "", "", -1, false});
  }
  return tiles;
}

// A settings file for the tiles: no title overlay, particles started at once, and nothing that
// would rotate away from the one script.
bool WriteTileSettings(const std::string& path) {
  static const char* const kValues[][2] = {
      {"Show Titles (True-False)", "False"},
      {"Particle Chance per Frame (0-100)", "100"},
      {"Movemap Hold Time (1/10ths of seconds)", "36000"},
      {"Colormap Hold Time (1/10ths of seconds)", "36000"},
      {"Waveform Hold Time (1/10ths of seconds)", "36000"},
      {"Particle Hold Time (1/10ths of seconds)", "36000"}};
  for (const auto& value : kValues)
    if (!SetIniValue(path, "ravlo", value[0], value[1])) return false;
  return true;
}

std::vector<std::string> TileArguments(const RenderOptions& o, const Tile& tile,
                                       const std::string& settings, int width, int height) {
  std::vector<std::string> a = {SelfPath(), "--scripts", tile.folder, "--settings", settings,
                                "--size", std::to_string(width) + "x" + std::to_string(height),
                                "--fps", std::to_string(o.fps), "--start-tick",
                                std::to_string(o.startTick), "--still", tile.png};
  if (o.frames >= 0) a.insert(a.end(), {"--frames", std::to_string(o.frames)});
  else a.insert(a.end(), {"--seconds", std::to_string(o.seconds >= 0 ? o.seconds : kTileSeconds)});
  if (!o.audioPath.empty()) a.insert(a.end(), {"--audio", o.audioPath});
  if (!o.audioFramesPath.empty()) a.insert(a.end(), {"--audio-frames", o.audioFramesPath});
  if (o.debugScripts) a.push_back("--debug-scripts");
  return a;
}

bool SpawnTile(const RenderOptions& o, Tile* tile, const std::string& settings, int width, int height) {
  std::vector<std::string> arguments = TileArguments(o, *tile, settings, width, height);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!o.debugScripts) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  int status = posix_spawn(&tile->child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0;
}

// Copies the script into a folder of its own and starts its renderer; false when that fails.
bool StartTile(const RenderOptions& o, Tile* tile, size_t index, const std::string& work,
               const std::string& settings, int width, int height) {
  tile->folder = work + "/tile-" + std::to_string(index);
  tile->png = tile->folder + ".png";
  std::string error, kindFolder = tile->folder + "/" + kScriptKindFolders[tile->kind].folder;
  return MakeFolders(kindFolder, &error) &&
         CopyFileContents(tile->source, kindFolder + "/" + BaseName(tile->source)) &&
         SpawnTile(o, tile, settings, width, height);
}

// Renders the tiles, a few at a time.
void RenderTiles(const RenderOptions& o, std::vector<Tile>* tiles, const std::string& work,
                 int width, int height) {
  std::string settings = work + "/tile.ini";
  WriteTileSettings(settings);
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
      if (StartTile(o, &tile, next, work, settings, width, height)) running[tile.child] = &tile;
      else ++done;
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
    if (terminal) std::fprintf(stderr, "\rgallery: %zu/%zu scripts\033[K", done, tiles->size());
  }
  if (terminal) std::fputs("\n", stderr);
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
    if (sheet->counts[kind] > 0) sheet->height += kHeadingBand + KindRows(*sheet, kind) * sheet->cellHeight;
}

// Places one tile's picture, or a dark red square when it could not be rendered.
void PlaceTile(Sheet* sheet, int x, int y, const Tile& tile) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0, tw = sheet->tileWidth, th = sheet->tileHeight;
  bool shown = tile.rendered && ReadPngFile(tile.png, &pixels, &w, &h) && w == tw && h == th;
  for (int row = 0; row < th; ++row) {
    uint32_t* out = &sheet->pixels[static_cast<size_t>(y + row) * sheet->width + x];
    if (shown) std::copy_n(&pixels[static_cast<size_t>(row) * tw], tw, out);
    else std::fill_n(out, tw, kFailedTile);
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
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return "it is not a regular file";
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
  if (tiles.empty()) return "no scripts found in the Moves, Color, WaveForm or Particle folders of " + root;
  std::string problem = CheckSheetSize(tiles, width, height);
  if (!problem.empty()) return problem;
  // Every tile would fail on the same bad input; say why once instead.
  AudioSource audio;
  if (!o.audioPath.empty() && !LoadAudioFile(o.audioPath.c_str(), &audio, &problem)) return problem;
  if (!audio.warning.empty()) std::fprintf(stderr, "ravlo-render: warning: %s\n", audio.warning.c_str());
  if (!o.audioFramesPath.empty() && !(problem = UnreadableBecause(o.audioFramesPath)).empty())
    return "cannot read audio frames " + o.audioFramesPath + ": " + problem;
  if (IsFolder(path)) return "cannot write " + path + ": it is a folder";
  InputFiles inputs;
  AddInputFile(&inputs, o.audioPath, "--audio");
  AddInputFile(&inputs, o.audioFramesPath, "--audio-frames");
  AddScriptFolders(&inputs, root);
  if (!(problem = OutputClash(inputs, path, "--gallery")).empty()) return problem;
  if (!CanWrite(path)) return "cannot write " + path + ": " + std::strerror(errno);
  return std::string();
}

}  // namespace

int RunGallery(RenderOptions o) {
  std::string base = CurrentDirectory();
  o.galleryPath = AbsolutePath(o.galleryPath, base);
  o.audioPath = AbsolutePath(o.audioPath, base);
  o.audioFramesPath = AbsolutePath(o.audioFramesPath, base);
  std::string work = MakeTemporaryFolder("ravlo-gallery"), error;
  if (work.empty()) {
    ReportError("cannot create a temporary folder");
    return 1;
  }
  ScriptChoice scripts;
  std::vector<Tile> tiles;
  int width = o.sizeGiven ? o.width : kTileWidth, height = o.sizeGiven ? o.height : kTileHeight;
  if (ChooseScripts(AbsolutePath(o.scriptsDir, base), base, ShippedScriptsFolder(),
                    UserScriptsFolder(), work, &scripts, &error)) {
    if (o.debug)
      for (const std::string& line : DescribeScriptChoice(scripts))
        std::fprintf(stderr, "ravlo-render: %s\n", line.c_str());
    tiles = FindScripts(scripts.folder);
    error = GalleryProblem(o, tiles, scripts.folder, width, height);
  }
  if (!error.empty()) {
    RemoveTree(work);
    ReportError(error);
    return 1;
  }
  CatchInterrupts();
  RenderTiles(o, &tiles, work, width, height);
  if (Interrupted()) {
    RemoveTree(work);
    ReportError("interrupted");
    return 1;
  }
  long failed = std::count_if(tiles.begin(), tiles.end(), [](const Tile& t) { return !t.rendered; });
  if (static_cast<size_t>(failed) == tiles.size()) {
    RemoveTree(work);
    ReportError("no script could be rendered (see --debug-scripts), so no gallery was written");
    return 1;
  }
  bool written = ComposeSheet(tiles, width, height, o.galleryPath, &error);
  RemoveTree(work);
  if (!written) {
    ReportError(error);
    return 1;
  }
  if (failed > 0) std::fprintf(stderr, "ravlo-render: %ld scripts could not be rendered\n", failed);
  return 0;
}
