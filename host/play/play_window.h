// ravlo-play's window: an SDL window with a streaming texture of the frame's size, into which
// the module renders directly, and which the renderer scales to the window. The frame size is
// chosen once, from the window's first size by the hosts' render-size rule, and kept through
// every resize and full-screen toggle (the picture keeps its shape, with bars where the window's
// shape differs): a new frame size would make the module start a new move script, and a large
// frame would cost far more and look thinner. With fullSize the frame follows the window's size.
// Where the only GL draws on the CPU, there is no renderer: the module renders into a frame of the
// player's own, which the player scales into the window's surface (see renderer_choice.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/picture_scaler.h"
#include "host/play/play_desktop.h"
#include "module/module_record.h"

struct PlayWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;            // the texture's size, which is the frame size
  int shownWidth = 0, shownHeight = 0;  // the window's drawable size
  bool fullSize = false;
  bool onSurface = false;          // drawn by the player into the window's surface
  std::string glRenderer;          // the GL's name, where there is one
  std::vector<uint32_t> frame;     // the frame on the surface, width x height
  SDL_Surface* staging = nullptr;  // for a surface of another format
  PictureScaler scaler;
};

// Opens the window at the place and size, in full screen when it says so; false with SDL's error
// set.
bool OpenWindow(PlayWindow* w, const WindowPlace& place);
void CloseWindow(PlayWindow* w);
// Makes the texture the frame size for the window's drawable size (the first, or with fullSize the
// current one); true when the frame size changed. The drawable size is kept in shownWidth and
// shownHeight.
bool FitTexture(PlayWindow* w);
void ToggleFullscreen(PlayWindow* w);

// The frame while the texture is locked: where the module and the overlays draw.
struct LockedFrame {
  uint32_t* pixels = nullptr;
  int pitch = 0;  // in pixels
};
bool LockFrame(PlayWindow* w, LockedFrame* frame);
// Unlocks the texture and puts it on the window (shown by PresentWindow). A copy of what is shown
// goes to *shown when it is given.
void ShowFrame(PlayWindow* w, const LockedFrame& frame, std::vector<uint32_t>* shown);
void PresentWindow(PlayWindow* w);
// What draws the window, for the log: the renderer's name, or the surface and why.
std::string WindowDrawer(PlayWindow* w);
// Whether the window shows exactly the given frame; false when the window scales it.
bool WindowShowsFrame(PlayWindow* w, const std::vector<uint32_t>& frame);

// Scripted input goes through the event queue, as the user's own would.
void PushClick(PlayWindow* w);
void PushKey(SDL_Keycode key, Uint16 modifiers);
