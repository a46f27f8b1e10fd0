// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/window/desktop.h"

#include <SDL2/SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace window_desktop {
namespace {

// Answers, through function pointers looked up in libX11 and libwayland-client, what the window
// module needs to know about the desktop beyond SDL. Before SDL's video starts, the Wayland check
// makes a short connection of its own to see what the compositor offers, and the libdecor hint is
// set. Once a window exists, WatchConnection hands out the connection's descriptor and on X11
// installs Xlib handlers, which reach the caller's lost flag through the shared Watch until
// UnwatchConnection puts the old ones back. The X11 calls for mapping, full screen and frame size
// borrow SDL's connection and give a fixed answer for a window that is not X11's.
bool Named(const char* value) { return value && *value; }

// A function of a library SDL has loaded (null where it has not).
template <typename Fn>
Fn Loaded(const char* library, const char* name) {
  // RTLD_NOLOAD never brings a library in: it gives a handle only to one already in the process
  // and adds a reference, which the dlclose below returns. The pointer found is good only while
  // another holder keeps the library loaded.
  void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  auto fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  ::dlclose(handle);  // SDL keeps it loaded
  return fn;
}

constexpr char WaylandClient[] = "libwayland-client.so.0";

// The client library's calls that the registry needs, by hand: its
// protocol functions are inline in headers that would link it.
struct Wayland {
  void* handle = nullptr;
  void* (*connect)(const char*) = nullptr;
  void (*disconnect)(void*) = nullptr;
  int (*roundtrip)(void*) = nullptr;
  // Takes the proxy, the request's number, the new object's interface, its version and flags, then
  // the request's own arguments.
  void* (*marshal_flags)(void*, std::uint32_t, const void*, std::uint32_t, std::uint32_t, ...) = nullptr;
  std::uint32_t (*get_version)(void*) = nullptr;
  int (*add_listener)(void*, void (**)(void), void*) = nullptr;
  void (*destroy)(void*) = nullptr;
  const void* registry_interface = nullptr;
  bool Load() {
    // Unlike Loaded, this does load the library, since the check runs before SDL's video start.
    handle = ::dlopen(WaylandClient, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    connect = reinterpret_cast<decltype(connect)>(::dlsym(handle, "wl_display_connect"));
    disconnect = reinterpret_cast<decltype(disconnect)>(::dlsym(handle, "wl_display_disconnect"));
    roundtrip = reinterpret_cast<decltype(roundtrip)>(::dlsym(handle, "wl_display_roundtrip"));
    marshal_flags = reinterpret_cast<decltype(marshal_flags)>(::dlsym(handle, "wl_proxy_marshal_flags"));
    get_version = reinterpret_cast<decltype(get_version)>(::dlsym(handle, "wl_proxy_get_version"));
    add_listener = reinterpret_cast<decltype(add_listener)>(::dlsym(handle, "wl_proxy_add_listener"));
    destroy = reinterpret_cast<decltype(destroy)>(::dlsym(handle, "wl_proxy_destroy"));
    registry_interface = ::dlsym(handle, "wl_registry_interface");
    // One missing name fails the whole load, so a library without wl_proxy_marshal_flags is
    // reported like an absent one. The handle stays set and the destructor closes it.
    return connect && disconnect && roundtrip && marshal_flags && get_version && add_listener && destroy &&
           registry_interface;
  }
  ~Wayland() {
    if (handle) ::dlclose(handle);
  }
};

// What the compositor offers, from its registry.
struct Globals {
  // The flags are only ever set: a global withdrawn during the check still counts as offered.
  bool seat = false, shm = false, shell = false;
};

// Runs inside the round trip, once for each global the compositor announces; data is the Globals
// given to add_listener.
void Global(void* data, void*, std::uint32_t, const char* name, std::uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  const std::string_view n = name;
  if (n == "wl_seat") globals->seat = true;
  if (n == "wl_shm") globals->shm = true;
  if (n == "xdg_wm_base") globals->shell = true;
}

// Has nothing to do but must exist: libwayland aborts when an event finds an empty listener slot.
void GlobalRemoved(void*, void*, std::uint32_t) {}

// libwayland reads this as an array of function pointers indexed by event number, so the fields
// must keep the protocol's order: global is 0, global_remove is 1.
struct RegistryListener {
  void (*global)(void*, void*, std::uint32_t, const char*, std::uint32_t);
  void (*global_remove)(void*, void*, std::uint32_t);
};
// Static because libwayland keeps the pointer to it, not a copy.
const RegistryListener Listener{Global, GlobalRemoved};

constexpr std::uint32_t GetRegistry = 1;  // wl_display's request

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib ends the process with exit(1) when a connection breaks, from inside
// whatever call found it, and the cleanups run then wait forever on that
// connection. Here a broken connection only marks the window lost: the
// window's own connection returns to its caller (the key wait then ends as
// for a closed window); any other connection of SDL's still exits, now
// without touching SDL again.
using IOHandler = int (*)(Display*);
using SetIOHandlerFn = IOHandler (*)(IOHandler);
using SetIOExitHandlerFn = void (*)(Display*, XIOErrorExitHandler, void*);
using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandlerFn = ErrorHandler (*)(ErrorHandler);
struct XWatch {
  SetIOHandlerFn set_handler = nullptr;
  IOHandler previous = nullptr;
  SetErrorHandlerFn set_error_handler = nullptr;
  ErrorHandler previous_error = nullptr;
  // Borrowed from WatchConnection's caller, so it must outlive the watch.
  bool* lost = nullptr;
};
// Xlib's two error handlers are process-wide and get no user pointer, hence a global, and one
// watched window at a time.
XWatch Watch;

// SDL gives the window the focus itself when it finds no window manager at
// its start; one that starts meanwhile (a session starting up) may not
// have made the window viewable yet, and the server refuses the focus.
// That refusal is harmless; Xlib's own handler would end the process.
constexpr unsigned char SetInputFocusRequest = 42;
// Request and error must both match: a BadMatch from another request, or another error from this
// one, goes on to the previous handler.
int IgnoreRefusedFocus(Display* display, XErrorEvent* event) {
  if (event->request_code == SetInputFocusRequest && event->error_code == BadMatch) return 0;
  return Watch.previous_error ? Watch.previous_error(display, event) : 0;
}

// Xlib calls this first when a connection breaks and, once it returns, the display's exit handler.
int ConnectionBroke(Display*) {
  if (Watch.lost) *Watch.lost = true;
  return 0;
}

// Stands in for Xlib's exit step on the window's display only. Because it returns, the Xlib call
// that met the break returns to its caller too.
void KeepRunning(Display*, void*) {
  if (Watch.lost) *Watch.lost = true;
}

constexpr char X11[] = "libX11.so.6";

// The window's X connection and id; false where it is not an X window.
bool X11Of(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL refuses the query unless the version is filled in first.
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

}  // namespace

// A driver that is named decides alone: "x11" gives false even with WAYLAND_DISPLAY set, and a
// list such as "wayland,x11" gives true. Variables set to nothing count as unset.
bool WaylandChosen() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (Named(driver)) return std::string_view(driver).starts_with("wayland");
  return !Named(std::getenv("DISPLAY")) && Named(std::getenv("WAYLAND_DISPLAY"));
}

bool WaylandUsable(char* error, int error_size) {
  Wayland wl;
  if (!wl.Load()) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "%s cannot be loaded", WaylandClient);
    return false;
  }
  // A null name lets the library pick the display from the environment.
  void* display = wl.connect(nullptr);
  if (!display) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "the Wayland compositor does not answer");
    return false;
  }
  Globals globals;
  // The registry request written out by hand; the last null holds the place of the new object's
  // id, and the new proxy is the return value.
  void* registry = wl.marshal_flags(display, GetRegistry, wl.registry_interface, wl.get_version(display), 0, nullptr);
  // The order matters: the listener must be in place before the round trip, which dispatches the
  // announcements. When it returns, the compositor has handled the registry request and so has
  // announced all its globals.
  const bool answered =
      registry &&
      wl.add_listener(registry, reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&Listener)),
                      &globals) == 0 &&
      wl.roundtrip(display) >= 0;
  // The proxy belongs to the connection and has to go before disconnect frees that.
  if (registry) wl.destroy(registry);
  wl.disconnect(display);
  // Only the first lack is told: with neither seat nor shell, the user reads about the seat. No
  // answer is tested first, as the flags mean nothing then.
  const char* missing = !answered        ? "it does not answer"
                        : !globals.seat  ? "it has no keyboard or mouse (no input seat)"
                        : !globals.shm   ? "it shares no memory for pictures"
                        : !globals.shell ? "it has no windows for programs"
                                         : nullptr;
  if (!missing) return true;
  std::snprintf(error, static_cast<std::size_t>(error_size), "the Wayland compositor cannot show a window: %s",
                missing);
  return false;
}

void HintsBeforeStart() {
  const char* folder = std::getenv("LIBDECOR_PLUGIN_DIR");
  if (!Named(folder)) folder = GAINCHART_LIBDECOR_PLUGIN_DIR;
  bool plugin = false;
  // A folder that cannot be opened counts as holding no plugin.
  if (DIR* dir = ::opendir(folder)) {
    while (const dirent* entry = ::readdir(dir))
      if (std::string_view(entry->d_name).starts_with("libdecor-")) plugin = true;
    ::closedir(dir);
  }
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, plugin ? "1" : "0");
}

int WatchConnection(SDL_Window* window, bool* lost) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    using GetFdFn = int (*)(wl_display*);
    auto get_fd = Loaded<GetFdFn>(WaylandClient, "wl_display_get_fd");
    return get_fd ? get_fd(info.info.wl.display) : -1;
  }
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    // Set before the handlers go in, so that one called at once already has a flag to mark.
    Watch.lost = lost;
    auto set_exit = Loaded<SetIOExitHandlerFn>(X11, "XSetIOErrorExitHandler");
    // Where libX11 lacks this call, Xlib still ends the process after ConnectionBroke returns.
    if (set_exit) set_exit(info.info.x11.display, KeepRunning, nullptr);
    Watch.set_handler = Loaded<SetIOHandlerFn>(X11, "XSetIOErrorHandler");
    // The setter returns the handler it replaces, kept for UnwatchConnection.
    if (Watch.set_handler) Watch.previous = Watch.set_handler(ConnectionBroke);
    Watch.set_error_handler = Loaded<SetErrorHandlerFn>(X11, "XSetErrorHandler");
    if (Watch.set_error_handler) Watch.previous_error = Watch.set_error_handler(IgnoreRefusedFocus);
    using ConnectionNumberFn = int (*)(Display*);
    auto connection = Loaded<ConnectionNumberFn>(X11, "XConnectionNumber");
    return connection ? connection(info.info.x11.display) : -1;
  }
#endif
  (void)lost;
  return -1;
}

void UnwatchConnection() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Watch.set_handler) Watch.set_handler(Watch.previous);
  if (Watch.set_error_handler) Watch.set_error_handler(Watch.previous_error);
  // Emptied, a second call does nothing and the caller's flag is no longer held.
  Watch = {};
#endif
}

bool MapBeforeShow(SDL_Window* window, int limit_ms, const bool* lost) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!X11Of(window, info)) return true;
  using MapFn = int (*)(Display*, ::Window);
  using FlushFn = int (*)(Display*);
  using AttributesFn = Status (*)(Display*, ::Window, XWindowAttributes*);
  using ConnectionNumberFn = int (*)(Display*);
  auto map = Loaded<MapFn>(X11, "XMapRaised");
  auto flush = Loaded<FlushFn>(X11, "XFlush");
  auto attributes = Loaded<AttributesFn>(X11, "XGetWindowAttributes");
  auto connection = Loaded<ConnectionNumberFn>(X11, "XConnectionNumber");
  // Without these calls the mapping is left to SDL's own show, as for a window that is not X11's.
  if (!map || !flush || !attributes || !connection) return true;
  Display* x = info.info.x11.display;
  const ::Window w = info.info.x11.window;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  constexpr auto Again = std::chrono::seconds(1);
  auto asked = start;
  map(x, w);
  flush(x);
  for (;;) {
    // A round trip: it also reads what has come (the window manager's map).
    XWindowAttributes a{};
    // The flag is tested first so that no call goes out on a broken connection; a break during the
    // call itself is caught by its zero result.
    if ((lost && *lost) || !attributes(x, w, &a)) return false;
    // IsUnviewable passes too: the window is mapped then, only an ancestor is not.
    if (a.map_state != IsUnmapped) return true;
    const auto now = Clock::now();
    if (now - start >= std::chrono::milliseconds(limit_ms)) return false;
    // With a limit of 15000 ms the request goes out at the start and then about once a second,
    // until the limit check above ends the wait.
    if (now - asked >= Again) {
      map(x, w);
      flush(x);
      asked = now;
    }
    // Asleep until the server says something, or the next question.
    const auto next = std::min(asked + Again, start + std::chrono::milliseconds(limit_ms));
    // At least 1 ms: a remainder of 0.4 ms would round down to 0 and make the loop spin.
    const int ms = static_cast<int>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
    // The round trip may already have read the map's event into Xlib's queue, where poll cannot
    // see it; the 50 ms cap below has the state asked again regardless.
    pollfd fd{connection(x), POLLIN, 0};
    ::poll(&fd, 1, std::min(ms, 50));
  }
#else
  (void)window;
  (void)limit_ms;
  (void)lost;
  return true;
#endif
}

bool FullScreenSupported(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!X11Of(window, info)) return true;
  using InternAtomFn = Atom (*)(Display*, const char*, Bool);
  using RootFn = ::Window (*)(Display*);
  using GetPropertyFn = int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
  using FreeFn = int (*)(void*);
  auto intern = Loaded<InternAtomFn>(X11, "XInternAtom");
  auto root = Loaded<RootFn>(X11, "XDefaultRootWindow");
  auto get = Loaded<GetPropertyFn>(X11, "XGetWindowProperty");
  auto release = Loaded<FreeFn>(X11, "XFree");
  // False makes ToggleFullScreen size the window itself, which needs none of these calls.
  if (!intern || !root || !get || !release) return false;
  Display* x = info.info.x11.display;
  const Atom supported = intern(x, "_NET_SUPPORTED", False), full = intern(x, "_NET_WM_STATE_FULLSCREEN", False);
  const Atom check = intern(x, "_NET_SUPPORTING_WM_CHECK", False);
  // Reads up to 4096 items of a root window property. The caller must release whatever pointer
  // comes back, even when count is 0.
  auto read = [&](Atom property, Atom type, unsigned long& count) {
    Atom got = 0;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    // A property that does not exist succeeds with format 0, so the format test covers that case
    // as well.
    if (get(x, root(x), property, 0, 4096, False, type, &got, &format, &count, &after, &data) != Success ||
        format != 32)
      count = 0;
    return data;
  };
  unsigned long count = 0;
  // A window manager that runs says so on the root window.
  if (unsigned char* data = read(check, XA_WINDOW, count)) release(data);
  if (count == 0) return false;
  bool found = false;
  if (unsigned char* data = read(supported, XA_ATOM, count)) {
    // Xlib hands out 32-bit items as C longs, 8 bytes each on 64-bit Linux, so they must not be
    // read as 32-bit integers.
    const auto* atoms = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || static_cast<Atom>(atoms[i]) == full;
    release(data);
  }
  return found;
#else
  (void)window;
  return true;
#endif
}

void FrameExtents(SDL_Window* window, int& left, int& top, int& right, int& bottom) {
  // Zeroed first, so that each early return below means no frame.
  left = top = right = bottom = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!X11Of(window, info)) return;
  using QueryTreeFn = Status (*)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned*);
  using GeometryFn = Status (*)(Display*, Drawable, ::Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  using TranslateFn = Bool (*)(Display*, ::Window, ::Window, int, int, int*, int*, ::Window*);
  using FreeFn = int (*)(void*);
  auto query = Loaded<QueryTreeFn>(X11, "XQueryTree");
  auto geometry = Loaded<GeometryFn>(X11, "XGetGeometry");
  auto translate = Loaded<TranslateFn>(X11, "XTranslateCoordinates");
  auto release = Loaded<FreeFn>(X11, "XFree");
  if (!query || !geometry || !translate || !release) return;
  Display* x = info.info.x11.display;
  const ::Window client = info.info.x11.window;
  // The frame: the client's ancestor that is a child of the root window.
  ::Window frame = client, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // For a client inside a wrapper inside a frame, the walk steps to the wrapper, then to the
  // frame, and stops there because its parent is the root.
  for (int depth = 0; depth < 8; ++depth) {
    if (!query(x, frame, &root, &parent, &children, &count)) return;
    // Each query allocates a new list of children, unused here, so it is freed on every turn.
    if (children) release(children);
    if (parent == root || parent == 0) break;
    frame = parent;
  }
  // The window sits directly on the root: nothing was put around it.
  if (frame == client) return;
  ::Window ignored = 0;
  int fx = 0, fy = 0, cx = 0, cy = 0;
  unsigned fw = 0, fh = 0, cw = 0, ch = 0, border = 0, depth = 0;
  // XGetGeometry gives a position relative to the parent, which may be a wrapper; the translation
  // comes last and overwrites cx and cy with the client's place inside the frame.
  if (!geometry(x, frame, &ignored, &fx, &fy, &fw, &fh, &border, &depth) ||
      !geometry(x, client, &ignored, &cx, &cy, &cw, &ch, &border, &depth) ||
      !translate(x, client, frame, 0, 0, &cx, &cy, &ignored))
    return;
  left = std::max(0, cx);
  top = std::max(0, cy);
  // A frame of 808x630 around a client of 800x600 at 4,26 gives left 4, top 26, right 808-800-4 =
  // 4 and bottom 630-600-26 = 4. The casts keep a client larger than its frame from wrapping
  // round; it gives a negative number, clamped to 0.
  right = std::max(0, static_cast<int>(fw) - static_cast<int>(cw) - cx);
  bottom = std::max(0, static_cast<int>(fh) - static_cast<int>(ch) - cy);
#else
  (void)window;
#endif
}

}  // namespace window_desktop
