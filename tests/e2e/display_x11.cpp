// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/display_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace e2e {
namespace {

// Answers questions about windows on an X display through Xlib round trips. Searches walk two
// levels of the window tree from the root and test each candidate by name, or by process id and
// visibility; the window found can then be passed to the calls that read its pixels, properties or
// sizes. Nothing is cached, so a window may vanish between two calls, and failure comes back as 0,
// false or an empty result.
std::vector<Window> Children(Display* display, Window parent) {
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  // Xlib lists children from the bottom of the stacking order to the top, so searches meet the
  // lowest match first.
  if (XQueryTree(display, parent, &root_return, &parent_return, &children, &count) && children)
    out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

// The top-level windows and, for a window manager's frames, their children.
std::vector<Window> Candidates(Display* display) {
  std::vector<Window> out;
  for (Window top : Children(display, DefaultRootWindow(display))) {
    out.push_back(top);
    for (Window inner : Children(display, top)) out.push_back(inner);
  }
  return out;
}

std::vector<unsigned long> CardinalProperty(Display* display, Window window, const char* name) {
  Atom type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  const Atom atom = XInternAtom(display, name, False);
  // The length counts 32-bit units, so at most 1048576 values are read. A missing property gives
  // format 0 and one of another type gives no items; both end as an empty vector.
  if (XGetWindowProperty(display, window, atom, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // Xlib keeps 32-bit items in longs
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

Window FindWindow(Display* display, const std::string& title) {
  // A window without a name reads as "", so an empty title matches the first unnamed one.
  for (Window w : Candidates(display))
    if (WindowName(display, w) == title) return w;
  return 0;
}

Window FindWindowOfProcess(Display* display, pid_t pid) {
  for (Window w : Candidates(display)) {
    const auto value = CardinalProperty(display, w, "_NET_WM_PID");
    XWindowAttributes attributes{};
    // Exactly one value is required, which also rules out windows lacking the property. IsViewable
    // needs every ancestor mapped too.
    if (value.size() == 1 && static_cast<pid_t>(value[0]) == pid && XGetWindowAttributes(display, w, &attributes) &&
        attributes.map_state == IsViewable)
      return w;
  }
  return 0;
}

bool GrabWindow(Display* display, Window window, testsupport::Image& image) {
  XWindowAttributes attributes{};
  // XGetImage raises an error on a window that is not viewable, so this is checked first; `image`
  // stays untouched on failure.
  if (!window || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  XImage* grab = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!grab) return false;
  image.width = attributes.width;
  image.height = attributes.height;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.rgb[static_cast<std::size_t>(y) * image.width + x] = XGetPixel(grab, x, y) & 0xFFFFFF;
  XDestroyImage(grab);
  return true;
}

bool GrabWindow(const std::string& display_name, const std::string& title, testsupport::Image& image) {
  XConnection x(display_name);
  // A title not found gives window 0, which the other overload turns into false.
  return x.display && GrabWindow(x.display, FindWindow(x.display, title), image);
}

std::string WindowName(Display* display, Window window) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(display, window, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

std::vector<unsigned long> WindowIcon(Display* display, Window window) {
  return CardinalProperty(display, window, "_NET_WM_ICON");
}

bool MinimumSize(Display* display, Window window, int& width, int& height) {
  XSizeHints hints{};
  long supplied = 0;
  // Hints may exist without a minimum, hence the flag test; the outputs are then left unchanged.
  if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMinSize)) return false;
  width = hints.min_width;
  height = hints.min_height;
  return true;
}

bool WindowSize(Display* display, Window window, int& width, int& height) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

}  // namespace e2e
