// The window display: SDL2. Built as a module of its own so that only runs
// that open a window load SDL2 and what it pulls in.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/display/window_module.h"

namespace {

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
int TextureWidth = 0, TextureHeight = 0;
int ShapeWidth = 1, ShapeHeight = 1;  // the screen's shape on a monitor of square pixels
bool Closed = false;
// The display connection broke (the X server ended): SDL is not called
// again, as its calls would wait forever on the dead connection.
std::atomic<bool> Lost{false};

void Shape(int width, int height, int aspect_x, int aspect_y) {
  if (aspect_x <= 0 || aspect_y <= 0) aspect_x = aspect_y = 1;
  ShapeWidth = width;
  ShapeHeight = height;
  if (aspect_y > aspect_x)
    ShapeHeight = static_cast<int>(std::lround(static_cast<double>(height) * aspect_y / aspect_x));
  else
    ShapeWidth = static_cast<int>(std::lround(static_cast<double>(width) * aspect_x / aspect_y));
}

// The largest whole multiple of the shape that fits the desktop, at least 1.
void FitWindow(int& w, int& h) {
  SDL_Rect bounds{0, 0, 1024, 768};
  const int display = Window ? SDL_GetWindowDisplayIndex(Window) : 0;
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &bounds) != 0) bounds = {0, 0, 1024, 768};
  const int k = std::max(1, std::min(bounds.w * 9 / 10 / ShapeWidth, bounds.h * 9 / 10 / ShapeHeight));
  w = ShapeWidth * k;
  h = ShapeHeight * k;
}

// The texture scaled into the drawable area, in device pixels (HiDPI):
// a whole multiple of the shape where it fits, keeping the shape otherwise.
void Draw() {
  if (!Renderer || Lost) return;
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  int ow = 0, oh = 0;
  if (Texture && SDL_GetRendererOutputSize(Renderer, &ow, &oh) == 0 && ow > 0 && oh > 0) {
    double s = std::min(static_cast<double>(ow) / ShapeWidth, static_cast<double>(oh) / ShapeHeight);
    if (s >= 1) s = std::floor(s);
    const int dw = std::max(1, static_cast<int>(std::lround(ShapeWidth * s)));
    const int dh = std::max(1, static_cast<int>(std::lround(ShapeHeight * s)));
    const SDL_Rect dest{(ow - dw) / 2, (oh - dh) / 2, dw, dh};
    SDL_RenderCopy(Renderer, Texture, nullptr, &dest);
  }
  SDL_RenderPresent(Renderer);
}

void Report(char* error, int size, const char* what) {
  std::snprintf(error, static_cast<std::size_t>(size), "%s: %s", what, SDL_GetError());
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib ends the process with exit(1) when a connection breaks, from inside
// whatever call found it, and the cleanups run then wait forever on that
// connection. Here a broken connection only marks the window lost: the
// window's own connection returns to its caller (the key wait then ends as
// for a closed window); any other connection of SDL's still exits, now
// without touching SDL again. libX11 is SDL's, looked up, not linked.
using IOHandler = int (*)(Display*);
using SetIOHandlerFn = IOHandler (*)(IOHandler);
using SetIOExitHandlerFn = void (*)(Display*, XIOErrorExitHandler, void*);
SetIOHandlerFn SetIOHandler = nullptr;
IOHandler PreviousIOHandler = nullptr;

int ConnectionBroke(Display*) {
  Lost = true;
  return 0;
}

void KeepRunning(Display*, void*) { Lost = true; }

void WatchConnection() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(Window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  auto set_exit = reinterpret_cast<SetIOExitHandlerFn>(::dlsym(x11, "XSetIOErrorExitHandler"));
  if (set_exit) set_exit(info.info.x11.display, KeepRunning, nullptr);  // libX11 1.7 and later
  SetIOHandler = reinterpret_cast<SetIOHandlerFn>(::dlsym(x11, "XSetIOErrorHandler"));
  if (SetIOHandler) PreviousIOHandler = SetIOHandler(ConnectionBroke);
  ::dlclose(x11);  // SDL keeps libX11 loaded
}

void UnwatchConnection() {
  if (SetIOHandler) SetIOHandler(PreviousIOHandler);
  SetIOHandler = nullptr;
  PreviousIOHandler = nullptr;
}
#else
void WatchConnection() {}
void UnwatchConnection() {}
#endif

void Close() {
  // After a lost connection the window's objects are dropped, not destroyed.
  if (!Lost) {
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (Window) SDL_DestroyWindow(Window);
  }
  Texture = nullptr;
  Renderer = nullptr;
  Window = nullptr;
  TextureWidth = TextureHeight = 0;
  if (!Lost) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    UnwatchConnection();
  }
}

bool Open(const char* title, int width, int height, int aspect_x, int aspect_y, char* error, int error_size) {
  Closed = false;
  if (Lost) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "the display connection was lost");
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the run time owns SIGINT and SIGTERM
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Report(error, error_size, "SDL_Init");
    return false;
  }
  Shape(width, height, aspect_x, aspect_y);
  int w = 0, h = 0;
  FitWindow(w, h);
  Window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!Window) {
    Report(error, error_size, "SDL_CreateWindow");
    Close();
    return false;
  }
  WatchConnection();
  SDL_SetWindowMinimumSize(Window, std::max(1, ShapeWidth / 4), std::max(1, ShapeHeight / 4));
  Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!Renderer) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
  if (!Renderer) {
    Report(error, error_size, "SDL_CreateRenderer");
    Close();
    return false;
  }
  SDL_StartTextInput();
  Draw();
  return true;
}

void Present(const std::uint32_t* rgb, int width, int height, int aspect_x, int aspect_y) {
  if (!Renderer || Lost) return;
  const int old_w = ShapeWidth, old_h = ShapeHeight;
  Shape(width, height, aspect_x, aspect_y);
  if (width != TextureWidth || height != TextureHeight) {
    if (Texture) SDL_DestroyTexture(Texture);
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!Texture) return;
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    TextureWidth = width;
    TextureHeight = height;
  }
  if ((ShapeWidth != old_w || ShapeHeight != old_h) && !(SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    int w = 0, h = 0;
    FitWindow(w, h);
    SDL_SetWindowSize(Window, w, h);
  }
  SDL_UpdateTexture(Texture, nullptr, rgb, width * 4);
  Draw();
}

struct KeyOut {
  std::uint8_t* keys;
  int capacity;
  int count;
  // A key of two codes goes in whole or not at all (a full buffer drops it).
  void Put(int first, int second = -1) {
    const int need = second < 0 ? 1 : 2;
    if (count + need > capacity) return;
    keys[count++] = static_cast<std::uint8_t>(first);
    if (second >= 0) keys[count++] = static_cast<std::uint8_t>(second);
  }
};

// Keys with no text of their own: DOS codes, or 0 and the PC's scan code.
void TranslateKey(const SDL_KeyboardEvent& key, KeyOut& out) {
  const SDL_Keycode sym = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
    if (key.repeat) return;
    const bool full = SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(Window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) return out.Put(sym - SDLK_a + 1);
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return out.Put(13);
    case SDLK_ESCAPE: return out.Put(27);
    case SDLK_BACKSPACE: return out.Put(8);
    case SDLK_TAB: return out.Put(9);
    case SDLK_HOME: return out.Put(0, 71);
    case SDLK_UP: return out.Put(0, 72);
    case SDLK_PAGEUP: return out.Put(0, 73);
    case SDLK_LEFT: return out.Put(0, 75);
    case SDLK_RIGHT: return out.Put(0, 77);
    case SDLK_END: return out.Put(0, 79);
    case SDLK_DOWN: return out.Put(0, 80);
    case SDLK_PAGEDOWN: return out.Put(0, 81);
    case SDLK_INSERT: return out.Put(0, 82);
    case SDLK_DELETE: return out.Put(0, 83);
    case SDLK_F11: return out.Put(0, 133);
    case SDLK_F12: return out.Put(0, 134);
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) out.Put(0, 59 + (sym - SDLK_F1));
}

// Printable keys come as text (the keyboard layout applied): ASCII as it
// is, any other character as "?" so that it still ends a wait.
void TranslateText(const char* text, KeyOut& out) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      if (*p >= 32 && *p < 127) out.Put(*p);
    } else if ((*p & 0xC0) != 0x80) {
      out.Put('?');
    }
  }
}

void Handle(const SDL_Event& event, KeyOut& out) {
  switch (event.type) {
    case SDL_QUIT: Closed = true; break;
    case SDL_KEYDOWN: TranslateKey(event.key, out); break;
    case SDL_TEXTINPUT: TranslateText(event.text.text, out); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          SDL_ResetKeyboard();  // a key held while focus went (Alt of Alt+Tab) is up now
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Draw();
          break;
        default: break;
      }
      break;
    default: break;
  }
}

// A lost connection counts as the window closed.
int Poll(int timeout_ms, std::uint8_t* keys, int capacity) {
  if (Closed || Lost || !Window) return -1;
  KeyOut out{keys, capacity, 0};
  SDL_Event event;
  bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&event, timeout_ms) != 0 : SDL_PollEvent(&event) != 0;
  while (got && !Closed && !Lost) {
    Handle(event, out);
    got = SDL_PollEvent(&event) != 0;
  }
  return Closed || Lost ? -1 : out.count;
}

const platform::WindowModule Module{platform::WindowModuleVersion, Open, Present, Poll, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::WindowModule* GainchartWindowModule() {
  return &Module;
}
