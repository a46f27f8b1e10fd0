// SPDX-License-Identifier: GPL-2.0-or-later
// The window display: SDL2, drawing into the window's own surface (shared
// memory with the X server), no renderer: no GL context, no driver threads,
// and the window is created once with what it keeps. Built as a module of
// its own so that only runs that open a window load SDL2 and what it pulls in.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/display/scale/scale.h"
#include "platform/display/window/window_module.h"

namespace {

using namespace display_scale;

// What a desktop keeps besides the window's picture when the window is
// sized: a title bar above it, frame borders beside it.
constexpr int TitleBarRoom = 48;
constexpr int BorderRoom = 8;

SDL_Window* Window = nullptr;
bool Closed = false;
// The display connection broke (the X server ended): SDL is not called
// again, as its calls would wait forever on the dead connection.
std::atomic<bool> Lost{false};
int ConnectionFd = -1;  // the display connection, waited on in poll(2); -1 where unknown

ScaleMode Mode = ScaleSharp;
std::vector<std::uint32_t> Frame;  // the last frame presented
int FrameWidth = 0, FrameHeight = 0;
int ShapeWidth = 1, ShapeHeight = 1;  // the frame's shape on a monitor of square pixels
// The frame scaled for the window, kept until the frame or the size changes,
// so that an expose only copies it again.
std::vector<std::uint32_t> Picture, ScaleRows;
Placement Placed;
bool PictureStale = true;
bool NeedDraw = false;  // exposed or resized since the last draw

// The window's size for the desktop's work area (desktop less panels): the
// largest whole multiple of the shape that fits with a title bar, at least
// the shape itself; and the smallest size it may be given (the shape, or
// half of it on a screen too small for it).
struct Fit {
  int x, y, width, height, min_width, min_height;
};

Fit FitWindow() {
  SDL_Rect area{0, 0, 1024, 768};
  const int display = Window ? std::max(0, SDL_GetWindowDisplayIndex(Window)) : 0;
  if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0)
    if (SDL_GetDisplayBounds(display, &area) != 0) area = {0, 0, 1024, 768};
  const int room_w = area.w - BorderRoom, room_h = area.h - TitleBarRoom;
  const int k = std::max(1, std::min(room_w / ShapeWidth, room_h / ShapeHeight));
  Fit fit{};
  fit.width = ShapeWidth * k;
  fit.height = ShapeHeight * k;
  fit.x = area.x + std::max(0, (area.w - fit.width) / 2);
  fit.y = area.y + std::max(0, (area.h - fit.height - TitleBarRoom) / 2) + TitleBarRoom / 2;
  const bool small = room_w < ShapeWidth || room_h < ShapeHeight;
  fit.min_width = small ? std::max(1, ShapeWidth / 2) : ShapeWidth;
  fit.min_height = small ? std::max(1, ShapeHeight / 2) : ShapeHeight;
  return fit;
}

// The picture into the window's surface, black around it.
void Draw() {
  NeedDraw = false;
  if (!Window || Lost) return;
  SDL_Surface* surface = SDL_GetWindowSurface(Window);
  if (!surface) return;
  const Placement p = Frame.empty()
                          ? Placement{}
                          : Place(FrameWidth, FrameHeight, ShapeWidth, ShapeHeight, surface->w, surface->h, Mode);
  if (PictureStale || p.width != Placed.width || p.height != Placed.height) {
    Picture.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    if (!Picture.empty())
      ScalePicture(Frame.data(), FrameWidth, FrameHeight, Picture.data(), p.width, p.height, Mode, ScaleRows);
    PictureStale = false;
  }
  Placed = p;
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const SDL_Rect borders[4] = {{0, 0, surface->w, p.y},
                               {0, p.y + p.height, surface->w, surface->h - p.y - p.height},
                               {0, p.y, p.x, p.height},
                               {p.x + p.width, p.y, surface->w - p.x - p.width, p.height}};
  for (const SDL_Rect& r : borders)
    if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, black);
  if (!Picture.empty() && (!SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0)) {
    auto* at = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(p.y) * surface->pitch +
               static_cast<std::ptrdiff_t>(p.x) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(p.width, p.height, SDL_PIXELFORMAT_RGB888, Picture.data(), p.width * 4, surface->format->format,
                      at, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(Window);
}

// The programs' icon: a little bar chart with its gain line, one
// character a pixel, doubled to 32x32.
constexpr int IconSide = 16;
// One row of the drawing a line, as it looks.
// clang-format off
constexpr const char* IconArt[IconSide] = {
    "................",
    ".w..............",
    ".w...........yy.",
    ".w..........y...",
    ".w.........y..c.",
    ".w.......yy.c.c.",
    ".w......y...c.c.",
    ".w.....y..c.c.c.",
    ".w....y.c.c.c.c.",
    ".w...y..c.c.c.c.",
    ".w..y.c.c.c.c.c.",
    ".w.y..c.c.c.c.c.",
    ".wy.c.c.c.c.c.c.",
    ".w..c.c.c.c.c.c.",
    ".wwwwwwwwwwwwww.",
    "................",
};
// clang-format on

Uint32 IconColour(char c) {
  switch (c) {
    case 'w': return 0xFFFFFFFF;
    case 'c': return 0xFF55FFFF;
    case 'y': return 0xFFFFFF55;
    default: return 0xFF000080;
  }
}

void SetIcon() {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, IconSide * 2, IconSide * 2, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  for (int y = 0; y < icon->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch);
    for (int x = 0; x < icon->w; ++x) row[x] = IconColour(IconArt[y / 2][x / 2]);
  }
  SDL_SetWindowIcon(Window, icon);
  SDL_FreeSurface(icon);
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
  using ConnectionNumberFn = int (*)(Display*);
  auto connection = reinterpret_cast<ConnectionNumberFn>(::dlsym(x11, "XConnectionNumber"));
  if (connection) ConnectionFd = connection(info.info.x11.display);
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
  // After a lost connection the window is dropped, not destroyed.
  if (!Lost && Window) SDL_DestroyWindow(Window);
  const bool had_window = Window != nullptr;
  Window = nullptr;
  ConnectionFd = -1;
  std::vector<std::uint32_t>().swap(Frame);
  std::vector<std::uint32_t>().swap(Picture);
  std::vector<std::uint32_t>().swap(ScaleRows);
  Placed = {};
  if (!Lost && had_window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    UnwatchConnection();
  }
}

bool Open(const char* title, int width, int height, int aspect_x, int aspect_y, int scale, char* error,
          int error_size) {
  Closed = false;
  if (Lost) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "the display connection was lost");
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the run time owns SIGINT and SIGTERM
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The window's surface as the X server's shared memory, not a texture of
  // a GL renderer: without a GPU that is software GL, its threads and its
  // 100 MB, for a picture that changes only on a key.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Report(error, error_size, "SDL_Init");
    return false;
  }
  Mode = scale == ScaleNearest || scale == ScaleInteger ? static_cast<ScaleMode>(scale) : ScaleSharp;
  ShapeOf(width, height, aspect_x, aspect_y, ShapeWidth, ShapeHeight);
  FrameWidth = FrameHeight = 0;
  PictureStale = true;
  // Hidden until it has its icon and minimum size: the window manager sees
  // one window, mapped once, already complete.
  const Fit fit = FitWindow();
  Window = SDL_CreateWindow(title, fit.x, fit.y, fit.width, fit.height,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!Window) {
    Report(error, error_size, "SDL_CreateWindow");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  WatchConnection();
  SDL_SetWindowMinimumSize(Window, fit.min_width, fit.min_height);
  SetIcon();
  SDL_ShowWindow(Window);
  SDL_StartTextInput();
  NeedDraw = true;
  return true;
}

void Present(const std::uint32_t* rgb, int width, int height, int aspect_x, int aspect_y) {
  if (!Window || Lost || width <= 0 || height <= 0) return;
  const int old_w = ShapeWidth, old_h = ShapeHeight;
  ShapeOf(width, height, aspect_x, aspect_y, ShapeWidth, ShapeHeight);
  Frame.assign(rgb, rgb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  FrameWidth = width;
  FrameHeight = height;
  PictureStale = true;
  if ((ShapeWidth != old_w || ShapeHeight != old_h) && !(SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    const Fit fit = FitWindow();
    SDL_SetWindowMinimumSize(Window, fit.min_width, fit.min_height);
    SDL_SetWindowSize(Window, fit.width, fit.height);
  }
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
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return out.Put(13);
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
          NeedDraw = true;  // once for a burst of them
          break;
        default: break;
      }
      break;
    default: break;
  }
}

using Clock = std::chrono::steady_clock;

// Sleeps until the display connection or wake_fd has something, for up to
// ms (below 0: no limit); true when wake_fd woke it. Without the
// connection's descriptor (not X11) SDL's own wait is used, in slices, so
// that wake_fd is still seen.
bool Sleep(int ms, int wake_fd) {
  pollfd fds[2] = {{wake_fd, POLLIN, 0}, {ConnectionFd, POLLIN, 0}};
  if (ConnectionFd >= 0) {
    const int ready = ::poll(fds, 2, ms);
    return ready > 0 && fds[0].revents != 0;
  }
  constexpr int Slice = 250;
  SDL_WaitEventTimeout(nullptr, ms < 0 || ms > Slice ? Slice : ms);
  return wake_fd >= 0 && ::poll(fds, 1, 0) > 0;
}

// Events until a key comes, the time is up or wake_fd wakes it. Every
// event pending is handled and the window redrawn if it needs it before the
// wait sleeps.
// A lost connection counts as the window closed.
int Poll(int timeout_ms, int wake_fd, std::uint8_t* keys, int capacity) {
  if (Closed || Lost || !Window) return -1;
  KeyOut out{keys, capacity, 0};
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    SDL_Event event;
    while (!Closed && !Lost && SDL_PollEvent(&event)) Handle(event, out);
    if (Closed || Lost) return -1;
    if (NeedDraw) {
      Draw();
      continue;
    }
    if (out.count > 0 || timeout_ms == 0) return out.count;
    // Handling may have read more events off the connection (a full-screen
    // change waits for the server): poll(2) would not see those.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) continue;
    int ms = -1;
    if (timeout_ms > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return out.count;
      ms = static_cast<int>(left);
    }
    if (Sleep(ms, wake_fd)) {
      while (!Closed && !Lost && SDL_PollEvent(&event)) Handle(event, out);
      return Closed || Lost ? -1 : out.count;
    }
  }
}

bool CanOpen(char* error, int error_size) {
  if (Lost) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "the display connection was lost");
    return false;
  }
  if (Window) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Report(error, error_size, "SDL_Init");
    return false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

const platform::WindowModule Module{platform::WindowModuleVersion, Open, Present, Poll, Close, CanOpen};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::WindowModule* GainchartWindowModule() {
  return &Module;
}
