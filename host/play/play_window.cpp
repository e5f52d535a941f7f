// The SDL window, its texture and the scripted input pushed into its event queue.
#include "host/play/play_window.h"

#include <algorithm>
#include <cstring>

#include "host/common/render_size.h"

bool OpenWindow(PlayWindow* w, const WindowPlace& p) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | (p.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  w->window = SDL_CreateWindow("Ravlo", p.x, p.y, p.width, p.height, flags);
  if (w->window == nullptr) return false;
  w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_ACCELERATED);
  if (w->renderer == nullptr)
    w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
  return w->renderer != nullptr;
}

void CloseWindow(PlayWindow* w) {
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  if (w->window != nullptr) SDL_DestroyWindow(w->window);
  *w = PlayWindow{};
}

bool FitTexture(PlayWindow* w) {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(w->renderer, &width, &height);
  w->shownWidth = std::max(1, width);
  w->shownHeight = std::max(1, height);
  RenderSize size = {w->width, w->height};
  if (w->fullSize)
    size = {w->shownWidth, w->shownHeight};
  else if (w->texture == nullptr)
    size = DefaultRenderSize(w->shownWidth, w->shownHeight);
  if (w->texture != nullptr && size.width == w->width && size.height == w->height) return false;
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  // Scaled up smoothly, not in blocks of pixels.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 size.width, size.height);
  w->width = size.width;
  w->height = size.height;
  // The renderer scales the frame into the window with its shape kept.
  if (!w->fullSize) SDL_RenderSetLogicalSize(w->renderer, size.width, size.height);
  return true;
}

void ToggleFullscreen(PlayWindow* w) {
  bool full = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(w->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool LockFrame(PlayWindow* w, LockedFrame* frame) {
  void* pixels = nullptr;
  int pitchBytes = 0;
  if (w->texture == nullptr || SDL_LockTexture(w->texture, nullptr, &pixels, &pitchBytes) != 0)
    return false;
  frame->pixels = static_cast<uint32_t*>(pixels);
  frame->pitch = pitchBytes / 4;
  return true;
}

void ShowFrame(PlayWindow* w, const LockedFrame& frame, std::vector<uint32_t>* shown) {
  if (shown != nullptr) {
    shown->resize(static_cast<size_t>(w->width) * w->height);
    for (int y = 0; y < w->height; ++y)
      std::memcpy(&(*shown)[static_cast<size_t>(y) * w->width],
                  frame.pixels + static_cast<size_t>(y) * frame.pitch,
                  static_cast<size_t>(w->width) * 4);
  }
  SDL_UnlockTexture(w->texture);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
}

bool WindowShowsFrame(PlayWindow* w, const std::vector<uint32_t>& frame) {
  if (w->shownWidth != w->width || w->shownHeight != w->height) return false;
  std::vector<uint32_t> shown(static_cast<size_t>(w->width) * w->height);
  if (SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(),
                           w->width * 4) != 0)
    return false;
  for (size_t i = 0; i < shown.size() && i < frame.size(); ++i)
    if ((shown[i] & 0xFFFFFF) != (frame[i] & 0xFFFFFF)) return false;
  return shown.size() == frame.size();
}

void PushClick(PlayWindow* w) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.windowID = SDL_GetWindowID(w->window);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  event.button.clicks = 1;
  SDL_PushEvent(&event);
}

void PushKey(SDL_Keycode key, Uint16 modifiers) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}
