// SPDX-License-Identifier: GPL-2.0-or-later
// The window display: SDL2, drawing into the window's own surface (shared
// memory with the X server; on Wayland, which has no such surface, SDL's
// texture of it), no renderer of ours: the window is created once with what
// it keeps. Built as a module of its own so that only runs that open a
// window load SDL2 and what it pulls in.
#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/display/scale/scale.h"
#include "platform/display/window/desktop.h"
#include "platform/display/window/window_module.h"

namespace {

using namespace display_scale;

// What a desktop keeps besides the window's picture when the window is
// sized: a title bar above it, frame borders beside it.
constexpr int TitleBarRoom = 48;
constexpr int BorderRoom = 8;
// How long a window manager may take to show a new window, however busy.
constexpr int MapLimitMs = 15000;

// The module's state: the window, the frame it shows and the picture made
// of it for the window's size.
struct WindowState {
  SDL_Window* window = nullptr;
  bool closed = false;
  // The display connection broke (the server ended): SDL is not called
  // again, as its calls would wait forever on the dead connection.
  bool lost = false;
  bool told_lost = false;
  int connection_fd = -1;  // waited on in poll(2); -1 where unknown
  ScaleMode mode = ScaleSharp;
  std::vector<std::uint32_t> frame;  // the last frame presented
  int frame_width = 0, frame_height = 0;
  int shape_width = 1, shape_height = 1;  // the frame's shape on a monitor of square pixels
  // The frame scaled for the window is kept in the window's surface until
  // the frame or the size changes, so that an expose only sends it again
  // (`picture` holds it first where the surface's pixels are not 0xRRGGBB).
  std::vector<std::uint32_t> picture, scale_rows;
  Placement placed;
  const SDL_Surface* drawn_on = nullptr;  // the surface the picture is in
  int drawn_w = 0, drawn_h = 0;
  bool picture_stale = true;
  bool need_draw = false;    // exposed or resized since the last draw
  bool shows_black = false;  // nothing but black drawn yet
  // SDL's video is started (by can_open, kept for the open that follows:
  // a second start costs as much as the window itself).
  bool video_started = false;
  // Full screen made here, where the window manager does none: the
  // window's place before it.
  bool own_full_screen = false;
  SDL_Rect before{};
};
WindowState State;

void Say(char* error, int size, const char* text) { std::snprintf(error, static_cast<std::size_t>(size), "%s", text); }

void Report(char* error, int size, const char* what) {
  std::snprintf(error, static_cast<std::size_t>(size), "%s: %s", what, SDL_GetError());
}

// The window's size for the desktop's work area (desktop less panels): the
// largest whole multiple of the shape that fits with a title bar and
// borders; where the shape itself does not fit, the largest size of its
// proportions that does. And the smallest size it may be given: the shape,
// or half of it (at most the first size) on a screen too small for it.
struct Fit {
  int x, y, width, height, min_width, min_height;
};

Fit FitWindow() {
  SDL_Rect area{0, 0, 1024, 768};
  const int display = State.window ? std::max(0, SDL_GetWindowDisplayIndex(State.window)) : 0;
  if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0)
    if (SDL_GetDisplayBounds(display, &area) != 0) area = {0, 0, 1024, 768};
  const int room_w = std::max(1, area.w - BorderRoom), room_h = std::max(1, area.h - TitleBarRoom);
  const int sw = State.shape_width, sh = State.shape_height;
  const int k = std::min(room_w / sw, room_h / sh);
  Fit fit{};
  if (k >= 1) {
    fit.width = sw * k;
    fit.height = sh * k;
  } else {
    const Placement p = Place(sw, sh, sw, sh, room_w, room_h, ScaleSharp);
    fit.width = p.width;
    fit.height = p.height;
  }
  fit.x = area.x + std::max(0, (area.w - fit.width) / 2);
  // The window manager puts the frame's corner where the window is asked
  // to be (ICCCM's default gravity): the frame, title bar included, centred.
  fit.y = area.y + std::max(0, (area.h - fit.height - TitleBarRoom) / 2);
  const bool small = k < 1;
  fit.min_width = small ? std::min(fit.width, std::max(1, sw / 2)) : sw;
  fit.min_height = small ? std::min(fit.height, std::max(1, sh / 2)) : sh;
  return fit;
}

// The frame scaled into the surface at p, black around it.
void Paint(SDL_Surface* surface, const Placement& p) {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const SDL_Rect borders[4] = {{0, 0, surface->w, p.y},
                               {0, p.y + p.height, surface->w, surface->h - p.y - p.height},
                               {0, p.y, p.x, p.height},
                               {p.x + p.width, p.y, surface->w - p.x - p.width, p.height}};
  for (const SDL_Rect& r : borders)
    if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, black);
  if (State.frame.empty() || p.width <= 0 || p.height <= 0) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* at = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(p.y) * surface->pitch +
             static_cast<std::ptrdiff_t>(p.x) * surface->format->BytesPerPixel;
  if (surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->pitch % 4 == 0) {
    // The surface's own pixels are 0xRRGGBB: scaled straight into them.
    ScalePicture(State.frame.data(), State.frame_width, State.frame_height, reinterpret_cast<std::uint32_t*>(at),
                 p.width, p.height, State.mode, State.scale_rows, surface->pitch / 4);
  } else {
    State.picture.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    ScalePicture(State.frame.data(), State.frame_width, State.frame_height, State.picture.data(), p.width, p.height,
                 State.mode, State.scale_rows);
    SDL_ConvertPixels(p.width, p.height, SDL_PIXELFORMAT_RGB888, State.picture.data(), p.width * 4,
                      surface->format->format, at, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// The picture into the window's surface for the size the window has, and
// the surface to the display; false where the window has no surface or
// the picture could not be handed to the display.
bool Draw() {
  State.need_draw = false;
  if (!State.window || State.lost) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(State.window);
  if (!surface) return false;
  const bool kept =
      !State.picture_stale && surface == State.drawn_on && surface->w == State.drawn_w && surface->h == State.drawn_h;
  if (!kept) {
    const Placement p = State.frame.empty() ? Placement{}
                                            : Place(State.frame_width, State.frame_height, State.shape_width,
                                                    State.shape_height, surface->w, surface->h, State.mode);
    Paint(surface, p);
    State.placed = p;
    State.drawn_on = surface;
    State.drawn_w = surface->w;
    State.drawn_h = surface->h;
    State.picture_stale = false;
    State.shows_black = State.frame.empty();
  }
  return SDL_UpdateWindowSurface(State.window) == 0;
}

// The window's first picture, black, committed at once (the frame comes
// with the first present). Only one pixel is sent on: the rest is black
// already or is drawn by that present. Null, or why it cannot be shown.
const char* FirstPicture() {
  SDL_Surface* surface = SDL_GetWindowSurface(State.window);
  if (!surface) return "the display gave it no surface to draw in";
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  State.shows_black = true;
  const SDL_Rect one{0, 0, 1, 1};
  if (SDL_UpdateWindowSurfaceRects(State.window, &one, 1) == 0) return nullptr;
  return State.lost ? "the display went away" : "its picture could not be handed to the display";
}

// Full screen and back. Where the window manager does it, SDL asks it;
// elsewhere (no window manager, twm) the window and its frame are given
// the screen itself, and the size and place it had before come back the second time.
// The picture follows the size the window reports back either way.
void ToggleFullScreen() {
  SDL_Window* w = State.window;
  if (State.own_full_screen) {
    State.own_full_screen = false;
    SDL_SetWindowSize(w, State.before.w, State.before.h);
    SDL_SetWindowPosition(w, State.before.x, State.before.y);
    return;
  }
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_SetWindowFullscreen(w, 0);
    return;
  }
  if (window_desktop::FullScreenSupported(w)) {
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_Rect screen;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &screen) != 0) return;
  SDL_GetWindowPosition(w, &State.before.x, &State.before.y);
  SDL_GetWindowSize(w, &State.before.w, &State.before.h);
  State.own_full_screen = true;
  // The frame, if any, on the screen too: its top left corner at the
  // screen's (the window manager places frames by their corner).
  int left = 0, top = 0, right = 0, bottom = 0;
  window_desktop::FrameExtents(w, left, top, right, bottom);
  SDL_SetWindowPosition(w, screen.x, screen.y);
  SDL_SetWindowSize(w, std::max(1, screen.w - left - right), std::max(1, screen.h - top - bottom));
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
  SDL_SetWindowIcon(State.window, icon);
  SDL_FreeSurface(icon);
}

void Close() {
  // After a lost connection the window is dropped, not destroyed.
  const bool had_window = State.window != nullptr;
  if (!State.lost && had_window) SDL_DestroyWindow(State.window);
  State.window = nullptr;
  State.connection_fd = -1;
  State.own_full_screen = false;
  std::vector<std::uint32_t>().swap(State.frame);
  std::vector<std::uint32_t>().swap(State.picture);
  std::vector<std::uint32_t>().swap(State.scale_rows);
  State.placed = {};
  State.drawn_on = nullptr;
  if (!State.lost && State.video_started) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    window_desktop::UnwatchConnection();
  }
  State.video_started = false;
}

// SDL's video start, where it can succeed: on a Wayland compositor that
// lacks what SDL needs, SDL is not started at all (it would crash).
platform::WindowOpening StartVideo(char* error, int error_size) {
  if (State.lost) {
    Say(error, error_size, "the display went away");
    return platform::WindowRefused;
  }
  if (State.video_started) return platform::WindowOpened;
  if (window_desktop::WaylandChosen() && !window_desktop::WaylandUsable(error, error_size))
    return platform::WindowFailed;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the run time owns SIGINT and SIGTERM
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  window_desktop::HintsBeforeStart();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Report(error, error_size, "SDL_Init");
    return platform::WindowRefused;
  }
  // On X11 the window's surface is the X server's shared memory, not a
  // texture of a GL renderer: without a GPU that is software GL, its
  // threads and its 100 MB, for a picture that changes only on a key.
  // Wayland has no such surface: there SDL's texture is the only one.
  const char* driver = SDL_GetCurrentVideoDriver();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, driver && std::strcmp(driver, "x11") == 0 ? "0" : nullptr);
  State.video_started = true;
  return platform::WindowOpened;
}

int Open(const char* title, int width, int height, int aspect_x, int aspect_y, int scale, char* error, int error_size) {
  State.closed = false;
  const platform::WindowOpening started = StartVideo(error, error_size);
  if (started != platform::WindowOpened) return started;
  State.mode = scale == ScaleNearest || scale == ScaleInteger ? static_cast<ScaleMode>(scale) : ScaleSharp;
  ShapeOf(width, height, aspect_x, aspect_y, State.shape_width, State.shape_height);
  State.frame_width = State.frame_height = 0;
  State.picture_stale = true;
  // Hidden until it has its icon and minimum size: the window manager sees
  // one window, mapped once, already complete.
  const Fit fit = FitWindow();
  State.window = SDL_CreateWindow(title, fit.x, fit.y, fit.width, fit.height,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!State.window) {
    Report(error, error_size, "SDL_CreateWindow");
    Close();
    return platform::WindowRefused;
  }
  State.connection_fd = window_desktop::WatchConnection(State.window, &State.lost);
  SDL_SetWindowMinimumSize(State.window, fit.min_width, fit.min_height);
  SetIcon();
  // Mapped here with a bound: SDL's show waits without one for the window
  // manager, which may lose the request while it starts.
  if (!window_desktop::MapBeforeShow(State.window, MapLimitMs, &State.lost)) {
    Say(error, error_size, State.lost ? "the display went away" : "the window manager did not show the window");
    Close();
    return platform::WindowFailed;
  }
  SDL_ShowWindow(State.window);
  // A window that cannot take a picture would stay unseen (Wayland shows
  // a window only once one is committed): closed, and told.
  if (const char* why = FirstPicture()) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "the window cannot show a picture: %s", why);
    Close();
    return platform::WindowFailed;
  }
  SDL_StartTextInput();
  return platform::WindowOpened;
}

void Present(const std::uint32_t* rgb, int width, int height, int aspect_x, int aspect_y) {
  if (!State.window || State.lost || width <= 0 || height <= 0) return;
  const int old_w = State.shape_width, old_h = State.shape_height;
  ShapeOf(width, height, aspect_x, aspect_y, State.shape_width, State.shape_height);
  State.frame.assign(rgb, rgb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  State.frame_width = width;
  State.frame_height = height;
  State.picture_stale = true;
  const bool full = State.own_full_screen || (SDL_GetWindowFlags(State.window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  if ((State.shape_width != old_w || State.shape_height != old_h) && !full) {
    const Fit fit = FitWindow();
    SDL_SetWindowMinimumSize(State.window, fit.min_width, fit.min_height);
    SDL_SetWindowSize(State.window, fit.width, fit.height);
  } else if (State.shows_black &&
             std::all_of(State.frame.begin(), State.frame.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) == 0; })) {
    return;  // the blank screen of a start: the window shows it already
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
    if (!key.repeat) ToggleFullScreen();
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
    case SDL_QUIT: State.closed = true; break;
    case SDL_KEYDOWN: TranslateKey(event.key, out); break;
    case SDL_TEXTINPUT: TranslateText(event.text.text, out); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: State.closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          SDL_ResetKeyboard();  // a key held while focus went (Alt of Alt+Tab) is up now
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          State.picture_stale = true;  // a new surface, to be drawn whole
          State.need_draw = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          State.need_draw = true;  // once for a burst of them
          break;
        default: break;
      }
      break;
    default: break;
  }
}

using Clock = std::chrono::steady_clock;

// Sleeps until the display connection or wake_fd has something, for up to
// ms (below 0: no limit); true when wake_fd woke it. A connection that
// hangs up is lost. Without the connection's descriptor SDL's own wait is
// used, in slices, so that wake_fd is still seen.
bool Sleep(int ms, int wake_fd) {
  pollfd fds[2] = {{wake_fd, POLLIN, 0}, {State.connection_fd, POLLIN, 0}};
  if (State.connection_fd >= 0) {
    const int ready = ::poll(fds, 2, ms);
    if (ready > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) State.lost = true;
    return ready > 0 && fds[0].revents != 0;
  }
  constexpr int Slice = 250;
  SDL_WaitEventTimeout(nullptr, ms < 0 || ms > Slice ? Slice : ms);
  return wake_fd >= 0 && ::poll(fds, 1, 0) > 0;
}

// Handles what is pending; true when the wait is over for good (closed by
// the user, or the display went away: said once).
bool HandlePending(KeyOut& out) {
  SDL_Event event;
  while (!State.closed && !State.lost && SDL_PollEvent(&event)) Handle(event, out);
  if (State.lost && !State.told_lost) {
    std::fputs("gainchart: the display went away: the window is gone, and the run ends as if it had been closed\n",
               stderr);
    State.told_lost = true;
  }
  return State.closed || State.lost;
}

// Events until a key comes, the time is up or wake_fd wakes it. Every
// event pending is handled and the window redrawn if it needs it before the
// wait sleeps.
// A lost connection counts as the window closed.
int Poll(int timeout_ms, int wake_fd, std::uint8_t* keys, int capacity) {
  if (!State.window) return -1;
  KeyOut out{keys, capacity, 0};
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    if (HandlePending(out)) return -1;
    if (State.need_draw) {
      Draw();
      continue;
    }
    if (out.count > 0 || timeout_ms == 0) return out.count;
    // Handling may have read more events off the connection (a full-screen
    // change waits for the server): poll(2) would not see those.
    SDL_PumpEvents();
    if (State.lost || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) continue;
    int ms = -1;
    if (timeout_ms > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return out.count;
      ms = static_cast<int>(left);
    }
    if (Sleep(ms, wake_fd)) return HandlePending(out) ? -1 : out.count;
  }
}

// SDL's video stays started for the open that follows (a program asks
// first, then opens); a run that never opens ends with it so.
bool CanOpen(char* error, int error_size) {
  return State.window || StartVideo(error, error_size) == platform::WindowOpened;
}

const platform::WindowModule Module{platform::WindowModuleVersion, Open, Present, Poll, Close, CanOpen};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::WindowModule* GainchartWindowModule() {
  return &Module;
}
