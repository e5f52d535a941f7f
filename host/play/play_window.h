// ravlo-play's window: an SDL window with a streaming texture of the frame's size, into which
// the module renders directly.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "module/module_record.h"

struct PlayWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;  // the texture's size, which is the frame size
};

// Opens the window at the given size; false with SDL's error set.
bool OpenWindow(PlayWindow* w, int width, int height, bool fullscreen);
void CloseWindow(PlayWindow* w);
// Makes the texture match the window's drawable size; true when the size changed.
bool FitTexture(PlayWindow* w);
void ToggleFullscreen(PlayWindow* w);

// The frame while the texture is locked: where the module and the overlays draw.
struct LockedFrame {
  uint32_t* pixels = nullptr;
  int pitch = 0;  // in pixels
};
bool LockFrame(PlayWindow* w, LockedFrame* frame);
// Unlocks the texture and puts it on the window (shown by the next present). A copy of what is
// shown goes to *shown when it is given.
void ShowFrame(PlayWindow* w, const LockedFrame& frame, std::vector<uint32_t>* shown);
// Whether the window shows exactly the given frame.
bool WindowShowsFrame(PlayWindow* w, const std::vector<uint32_t>& frame);

// Scripted input goes through the event queue, as the user's own would.
void PushClick(PlayWindow* w);
void PushKey(SDL_Keycode key, Uint16 modifiers);
