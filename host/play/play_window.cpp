// The SDL window, its texture (or the player's own frame on the window's surface) and the
// scripted input pushed into its event queue.
#include "host/play/play_window.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstring>

#include "host/common/render_size.h"
#include "host/common/renderer_choice.h"

namespace {

// The name of the GL the renderer draws with (its context is current once it is made); empty for
// a renderer without GL.
std::string GlRendererName(const SDL_RendererInfo& info) {
  if (std::strncmp(info.name, "opengl", 6) != 0) return "";
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// The surface takes the frame in 0x00RRGGBB words, or through a picture of that format converted
// by SDL where the display has another (a 16-bit one, say).
bool SurfaceTakesWords(const SDL_Surface* surface) {
  return surface->format->format == SDL_PIXELFORMAT_RGB888 ||
         surface->format->format == SDL_PIXELFORMAT_ARGB8888;
}

// The bars beside a picture that does not fill the window.
void FillBars(SDL_Surface* surface, const PictureRect& r) {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const SDL_Rect bars[4] = {{0, 0, surface->w, r.y},
                            {0, r.y + r.height, surface->w, surface->h - r.y - r.height},
                            {0, r.y, r.x, r.height},
                            {r.x + r.width, r.y, surface->w - r.x - r.width, r.height}};
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
}

// Where the display's surface is not in 0x00RRGGBB words (a 16-bit one, say), the frame is scaled
// into a picture that is and which SDL converts; made again only when the window's size changes.
SDL_Surface* ScalingTarget(PlayWindow* w, SDL_Surface* surface) {
  if (SurfaceTakesWords(surface)) return surface;
  if (w->staging != nullptr && (w->staging->w != surface->w || w->staging->h != surface->h)) {
    SDL_FreeSurface(w->staging);
    w->staging = nullptr;
  }
  if (w->staging == nullptr)
    w->staging =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
  return w->staging;
}

// The frame scaled into the window's surface, its shape kept.
void ShowOnSurface(PlayWindow* w) {
  SDL_Surface* surface = SDL_GetWindowSurface(w->window);
  if (surface == nullptr) return;
  const PictureRect r = FitPictureIn(w->width, w->height, surface->w, surface->h);
  FitPictureScaler(&w->scaler, w->width, w->height, r.width, r.height);
  SDL_Surface* target = ScalingTarget(w, surface);
  if (target == nullptr || SDL_LockSurface(target) != 0) return;
  FillBars(target, r);
  const int pitch = target->pitch / 4;
  uint32_t* into = static_cast<uint32_t*>(target->pixels) + static_cast<size_t>(r.y) * pitch + r.x;
  ScalePicture(&w->scaler, w->frame.data(), w->width, into, pitch);
  SDL_UnlockSurface(target);
  if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
}

void DrawableSize(PlayWindow* w, int* width, int* height) {
  if (!w->onSurface) {
    SDL_GetRendererOutputSize(w->renderer, width, height);
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(w->window);
  *width = surface != nullptr ? surface->w : 0;
  *height = surface != nullptr ? surface->h : 0;
}

// Whether the renderer made for the window stays: there is one, and it does not draw on the CPU.
bool KeepsRenderer(PlayWindow* w) {
  SDL_RendererInfo info{};
  if (w->renderer == nullptr || SDL_GetRendererInfo(w->renderer, &info) != 0) return false;
  w->glRenderer = GlRendererName(info);
  return !DrawOnCpu(info.name, (info.flags & SDL_RENDERER_SOFTWARE) != 0, w->glRenderer.c_str());
}

// The window drawn on its own surface. SDL would draw even that through a GL unless told not to;
// a video driver that gives a window no surface of its own keeps a renderer after all.
bool DrawOnSurface(PlayWindow* w) {
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  w->renderer = nullptr;
  w->onSurface = true;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(w->window) != nullptr) return true;
  w->onSurface = false;
  w->renderer = SDL_CreateRenderer(w->window, -1, 0);
  return w->renderer != nullptr;
}

}  // namespace

bool OpenWindow(PlayWindow* w, const WindowPlace& p) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | (p.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  w->window = SDL_CreateWindow("Ravlo", p.x, p.y, p.width, p.height, flags);
  if (w->window == nullptr) return false;
  w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_ACCELERATED);
  return KeepsRenderer(w) || DrawOnSurface(w);
}

void CloseWindow(PlayWindow* w) {
  if (w->staging != nullptr) SDL_FreeSurface(w->staging);
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  if (w->window != nullptr) SDL_DestroyWindow(w->window);
  *w = PlayWindow{};
}

bool FitTexture(PlayWindow* w) {
  int width = 0, height = 0;
  DrawableSize(w, &width, &height);
  w->shownWidth = std::max(1, width);
  w->shownHeight = std::max(1, height);
  const bool made = w->onSurface ? !w->frame.empty() : w->texture != nullptr;
  RenderSize size = {w->width, w->height};
  if (w->fullSize)
    size = {w->shownWidth, w->shownHeight};
  else if (!made)
    size = DefaultRenderSize(w->shownWidth, w->shownHeight);
  if (made && size.width == w->width && size.height == w->height) return false;
  w->width = size.width;
  w->height = size.height;
  if (w->onSurface) {
    w->frame.assign(static_cast<size_t>(size.width) * size.height, 0);
    return true;
  }
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  // Scaled up smoothly, not in blocks of pixels.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 size.width, size.height);
  // The renderer scales the frame into the window with its shape kept.
  if (!w->fullSize) SDL_RenderSetLogicalSize(w->renderer, size.width, size.height);
  return true;
}

void ToggleFullscreen(PlayWindow* w) {
  bool full = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(w->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool LockFrame(PlayWindow* w, LockedFrame* frame) {
  if (w->onSurface) {
    if (w->frame.empty()) return false;
    frame->pixels = w->frame.data();
    frame->pitch = w->width;
    return true;
  }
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
  if (w->onSurface) return ShowOnSurface(w);
  SDL_UnlockTexture(w->texture);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
}

void PresentWindow(PlayWindow* w) {
  if (w->onSurface)
    SDL_UpdateWindowSurface(w->window);
  else
    SDL_RenderPresent(w->renderer);
}

std::string WindowDrawer(PlayWindow* w) {
  SDL_RendererInfo info;
  if (!w->onSurface) return SDL_GetRendererInfo(w->renderer, &info) == 0 ? info.name : "unknown";
  return "the window's surface, scaled by the player (" +
         (w->glRenderer.empty() ? std::string("no GL renderer")
                                : "the GL draws on the CPU: " + w->glRenderer) +
         ")";
}

// Read back from the renderer, or from the surface, in 0x00RRGGBB words either way.
bool WindowShowsFrame(PlayWindow* w, const std::vector<uint32_t>& frame) {
  if (w->shownWidth != w->width || w->shownHeight != w->height) return false;
  std::vector<uint32_t> shown(static_cast<size_t>(w->width) * w->height);
  SDL_Surface* surface = w->onSurface ? SDL_GetWindowSurface(w->window) : nullptr;
  if (w->onSurface ? surface == nullptr ||
                         SDL_ConvertPixels(w->width, w->height, surface->format->format,
                                           surface->pixels, surface->pitch, SDL_PIXELFORMAT_RGB888,
                                           shown.data(), w->width * 4) != 0
                   : SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB888,
                                          shown.data(), w->width * 4) != 0)
    return false;
  for (size_t i = 0; i < shown.size() && i < frame.size(); ++i)
    if ((shown[i] & 0xFFFFFF) != (frame[i] & 0xFFFFFF)) return false;
  return shown.size() == frame.size();
}

// The event waits in SDL's queue until the next poll, where HandleEvents treats it like a real
// click.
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

// Only the key symbol and modifiers are filled in, which is what HandleKey reads; the scancode
// stays zero.
void PushKey(SDL_Keycode key, Uint16 modifiers) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}
