// ravlo-play's desktop habits: screenshots into the user's pictures folder, and the window's
// place, size and full-screen state remembered from one run to the next.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The user's pictures folder: XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config), else
// ~/Pictures; empty without a home.
std::string PicturesFolder();
// "ravlo-2027-01-04-03-50-12-spiral-acid.png": the local time, then the move and color scripts'
// names without their extensions (characters a file name should not hold become '_').
std::string ScreenshotName(std::time_t when, const std::string& move, const std::string& color);
// Writes the frame as a PNG in the pictures folder (made when missing), at the size the picture
// fills in a window of shownWidth x shownHeight (its shape kept), scaled up smoothly as the window
// shows it; the path, or empty with *error set.
std::string SaveScreenshot(const uint32_t* pixels, int width, int height, int pitch, int shownWidth,
                           int shownHeight, const std::string& move, const std::string& color,
                           std::string* error);

// The window as the user left it.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool fullscreen = false;
  bool known = false;  // false: nothing remembered yet
};
// Read from and written to the file beside the settings file ("window.txt").
std::string WindowPlacePath(const std::string& settingsPath);
WindowPlace LoadWindowPlace(const std::string& path);
bool SaveWindowPlace(const std::string& path, const WindowPlace& place, std::string* error);
