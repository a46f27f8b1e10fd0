// SPDX-License-Identifier: GPL-2.0-or-later
// For bench/window-start: runs a command and prints the milliseconds from
// its start until a window of its own (_NET_WM_PID) shows anything but
// black on the X server (its middle row read back every millisecond), then
// ends it with SIGTERM.
//
//   gainchart-first-picture COMMAND [ARGS...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int Ignore(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static int OfProcess(Display* x, Window w, pid_t pid) {
  Atom type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = NULL;
  int yes = 0;
  if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32 && count == 1)
    yes = (pid_t)(*(unsigned long*)data) == pid;
  if (data) XFree(data);
  return yes;
}

// Whether a viewable window of pid (top level or inside a frame) shows a
// pixel that is not black in its middle row.
static int Shown(Display* x, pid_t pid) {
  Window root, parent, *tops = NULL, *inner = NULL;
  unsigned count = 0, inner_count = 0;
  int shown = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &tops, &count)) return 0;
  for (unsigned i = 0; i < count && !shown; ++i) {
    Window candidates[64];
    unsigned n = 0;
    candidates[n++] = tops[i];
    if (XQueryTree(x, tops[i], &root, &parent, &inner, &inner_count)) {
      for (unsigned j = 0; j < inner_count && n < 64; ++j) candidates[n++] = inner[j];
      if (inner) XFree(inner);
    }
    for (unsigned k = 0; k < n && !shown; ++k) {
      XWindowAttributes a;
      if (!OfProcess(x, candidates[k], pid) || !XGetWindowAttributes(x, candidates[k], &a) || a.map_state != IsViewable)
        continue;
      XImage* row = XGetImage(x, candidates[k], 0, a.height / 2, (unsigned)a.width, 1, AllPlanes, ZPixmap);
      if (!row) continue;
      for (int px = 0; px < a.width && !shown; ++px) shown = (XGetPixel(row, px, 0) & 0xFFFFFF) != 0;
      XDestroyImage(row);
    }
  }
  if (tops) XFree(tops);
  return shown;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* x = XOpenDisplay(NULL);
  if (!x) return 1;
  XSetErrorHandler(Ignore);
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  while (!Shown(x, pid)) {
    if (waitpid(pid, &status, WNOHANG) == pid || Now() - start > 20000) {
      fprintf(stderr, "%s: no picture\n", argv[1]);
      return 1;
    }
    usleep(1000);
  }
  printf("%.1f\n", Now() - start);
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  return 0;
}
