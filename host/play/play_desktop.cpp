/*
 * Turns what the player shows into PNG files and keeps the window's geometry in a small text file.
 * A screenshot runs from the folder lookup through the timestamped name to a scaled copy of the
 * pixels, and an empty path reports failure with the reason in *error. The window half is a load
 * and save pair that must agree on one line of five integers. Nothing is kept between calls:
 * environment, clock and files are read afresh each time.
 */
#include "host/play/play_desktop.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/common/host_files.h"
#include "host/common/image_files.h"
#include "host/common/picture_scaler.h"
#include "host/common/settings_file.h"
#include "host/play/play_options.h"

namespace {

// The value of a line KEY="VALUE" of user-dirs.dirs, $HOME expanded; empty when absent.
std::string UserDirsValue(const std::string& file, const std::string& key,
                          const std::string& home) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=\"", 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // The first matching line decides. A relative value counts as absent, so the caller falls back
    // to its default folder.
    return value.empty() || value[0] != '/' ? "" : value;
  }
  return "";
}

// The script's name without its folder and extension, safe in a file name.
std::string NamePart(const std::string& label) {
  std::string name = BaseName(label);
  size_t dot = name.rfind('.');
  // Only the last extension goes, and a leading dot does not start one: "spiral.v2.txt" becomes
  // "spiral.v2", then "spiral_v2" below.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '_';
  // A lone "-" is the label of a kind with no current script.
  return name.empty() || name == "-" ? "none" : name;
}

}  // namespace

std::string PicturesFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string dirs = (config != nullptr && config[0] == '/' ? std::string(config)
                                                            : std::string(home) + "/.config") +
                     "/user-dirs.dirs";
  std::string pictures = UserDirsValue(dirs, "XDG_PICTURES_DIR", home);
  return pictures.empty() ? std::string(home) + "/Pictures" : pictures;
}

std::string ScreenshotName(std::time_t when, const std::string& move, const std::string& color) {
  // Stays an empty string if the local time cannot be had, so the name is still well formed.
  char stamp[32] = "";
  std::tm local{};
  if (localtime_r(&when, &local) != nullptr)
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
  return std::string("ravlo-") + stamp + "-" + NamePart(move) + "-" + NamePart(color) + ".png";
}

std::string SaveScreenshot(const uint32_t* pixels, int width, int height, int pitch, int shownWidth,
                           int shownHeight, const std::string& move, const std::string& color,
                           std::string* error) {
  std::string folder = PicturesFolder();
  if (folder.empty()) {
    *error = "no pictures folder: HOME is not set";
    return "";
  }
  if (!MakeFolders(folder, error)) return "";
  std::string path = folder + "/" + ScreenshotName(std::time(nullptr), move, color);
  // Two shots in the same second get numbers rather than replacing each other.
  for (int n = 2; FileExists(path); ++n)
    path = folder + "/" + ScreenshotName(std::time(nullptr), move, color + "-" + std::to_string(n));
  // The picture keeps its shape in the window: the side that fills the window sets the scale.
  double scale =
      std::min(static_cast<double>(shownWidth) / width, static_cast<double>(shownHeight) / height);
  // The scale never drops below 1, so a small window still gives a full-size shot. A 320x200
  // picture in a 1280x720 window has ratios 4 and 3.6; the smaller gives 1152x720.
  int shotWidth = static_cast<int>(std::lround(width * std::max(scale, 1.0)));
  int shotHeight = static_cast<int>(std::lround(height * std::max(scale, 1.0)));
  if (shotWidth == width && shotHeight == height)
    return WritePngFile(path, pixels, width, height, pitch, error) ? path : "";
  // Scaled as the window scales it; taken on a key press only, so it may allocate.
  std::vector<uint32_t> shot(static_cast<size_t>(shotWidth) * shotHeight);
  PictureScaler scaler;
  FitPictureScaler(&scaler, width, height, shotWidth, shotHeight);
  // Pitches count pixels, not bytes; the new buffer has no padding, so its pitch is its width.
  ScalePicture(&scaler, pixels, pitch, shot.data(), shotWidth);
  return WritePngFile(path, shot.data(), shotWidth, shotHeight, shotWidth, error) ? path : "";
}

std::string WindowPlacePath(const std::string& settingsPath) {
  return ParentFolder(settingsPath) + "/window.txt";
}

WindowPlace LoadWindowPlace(const std::string& path) {
  WindowPlace p;
  std::ifstream in(path);
  std::string words;
  int full = 0;
  if (!std::getline(in, words)) return p;
  std::istringstream line(words);
  // A fresh value is returned because p may already hold some of the numbers when a later one
  // fails to parse.
  if (!(line >> p.x >> p.y >> p.width >> p.height >> full)) return WindowPlace{};
  // A file edited into nonsense is no place to open a window.
  if (p.width < 1 || p.height < 1 || p.width > kLargestWindowSide || p.height > kLargestWindowSide)
    return WindowPlace{};
  p.fullscreen = full != 0;
  // Set only after every check has passed, so callers can rely on the size being in range.
  p.known = true;
  return p;
}

bool SaveWindowPlace(const std::string& path, const WindowPlace& p, std::string* error) {
  char line[96];
  std::snprintf(line, sizeof line, "%d %d %d %d %d\n", p.x, p.y, p.width, p.height,
                p.fullscreen ? 1 : 0);
  // The legend goes on a second line because loading reads only the first.
  return WriteFileAtomically(path, std::string(line) + "# x y width height fullscreen\n", error);
}
