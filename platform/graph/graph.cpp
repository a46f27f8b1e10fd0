// SPDX-License-Identifier: GPL-2.0-or-later
// Starting and ending graphics: the driver, its modes, the screen the
// display is shown.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/graph/graph_state.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/ending.h"

namespace platform {

using namespace graph_internal;

namespace graph_internal {
GraphState Graph;
std::uint8_t Frame[graph_files::MaxWidth * graph_files::MaxHeight];
}  // namespace graph_internal

namespace {

DisplayStartFn StartDisplay = DisplayStart;
DisplayStopFn StopDisplay = DisplayStop;

// Four-colour modes show the colours of the CGA's second palette.
constexpr std::uint8_t FourColours[4] = {0, 3, 5, 15};

// The frame is lent, not copied (it stays put until the program draws
// again), except where its numbers must be mapped.
void Render(Screen& screen) {
  const ModeInfo& mode = Graph.driver.modes[Graph.mode];
  const std::size_t size = static_cast<std::size_t>(Graph.width) * static_cast<std::size_t>(Graph.height);
  screen.width = Graph.width;
  screen.height = Graph.height;
  if (mode.colours == 4) {
    std::vector<std::uint8_t>& mapped = screen.pixels.Own();
    mapped.resize(size);
    for (std::size_t i = 0; i < size; ++i) mapped[i] = FourColours[Frame[i] & 3];
  } else {
    screen.pixels.Lend(std::span<const std::uint8_t>(Frame, size));
  }
  screen.two_colour = mode.colours == 2;
  screen.colours = mode.colours == 256 ? 256 : 16;
  screen.foreground = 15;
  screen.aspect_x = mode.aspect_x;
  screen.aspect_y = mode.aspect_y;
}

// Runs on every ending, so a run-time error still gives the display back
// before its line is written. A signal ending leaves the window to the
// display's own ending (it may have interrupted the window's calls).
void ReturnDisplay() {
  if (Graph.active && !EndingBySignal()) StopDisplay();
  Graph.active = false;
}

void ResetDrawing() {
  Graph.colour = Graph.max_colour;
  Graph.viewport_left = Graph.viewport_top = 0;
  Graph.viewport_right = Graph.width - 1;
  Graph.viewport_bottom = Graph.height - 1;
  Graph.clip = true;
  Graph.position_x = Graph.position_y = 0;
}

// Makes `mode` current and shows its (cleared) screen; false when no display.
bool EnterMode(int mode, bool displayed) {
  const ModeInfo& info = Graph.driver.modes[mode];
  const bool resized = info.width != Graph.width || info.height != Graph.height;
  Graph.mode = mode;
  Graph.width = info.width;
  Graph.height = info.height;
  Graph.max_colour = info.colours - 1;
  // Only the mode's own part of the frame is ever read: clearing all of it
  // would fault in and zero the pages of the largest mode on every start.
  // A part that is clear already (nothing drawn since the last clear, as
  // between InitGraph and SetGraphMode) is left as it is.
  const std::size_t size = static_cast<std::size_t>(Graph.width) * static_cast<std::size_t>(Graph.height);
  if (Graph.frame.drawn || size > Graph.frame.clear) {
    std::memset(Frame, 0, size);
    Graph.frame = {false, size};
  }
  ResetDrawing();
  ResetText();
  // A started display takes a new size as a mode change, in the same window.
  if (displayed && !resized) return true;
  return StartDisplay(Graph.width, Graph.height, Render);
}

int Fail(int code, std::int16_t& driver, const std::string& why) {
  Complain("graphics not started: " + why);
  Graph.result = code;
  driver = static_cast<std::int16_t>(code);
  return code;
}

// Loads the driver, or says why not.
int LoadDriver(std::int16_t& driver) {
  const std::string name = Graph.path + DriverFileName(driver);
  if (dos::PendingFileError != 0)
    return Fail(
        GrPendingFileError, driver,
        name + " not read: an earlier file error (" + std::to_string(dos::PendingFileError) + ") is still pending");
  std::vector<std::uint8_t> bytes;
  int dos_error = 0;
  FileVerdict verdict = ReadDataFile(name, bytes, dos_error);
  if (verdict == FileVerdict::Ok) verdict = ParseDriverFile(bytes, driver, Graph.driver);
  switch (verdict) {
    case FileVerdict::Ok: return GrOk;
    case FileVerdict::Missing:
      return Fail(GrFileNotFound, driver, "driver file " + name + " " + VerdictText(verdict, 0));
    case FileVerdict::Unreadable:
      return Fail(GrIoError, driver, "driver file " + name + " " + VerdictText(verdict, dos_error));
    default: return Fail(GrInvalidDriver, driver, "driver file " + name + " " + VerdictText(verdict, 0));
  }
}

}  // namespace

void UseGraphDisplayCalls(const GraphDisplayCalls* calls) {
  StartDisplay = calls ? calls->start : DisplayStart;
  StopDisplay = calls ? calls->stop : DisplayStop;
}

void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path) {
  if (Graph.active) CloseGraph();
  const FrameMarks frame = Graph.frame;  // a new start leaves the frame as it is
  Graph = GraphState{};
  Graph.frame = frame;
  Graph.path = std::string(path);
  if (!Graph.path.empty() && Graph.path.back() != '/' && Graph.path.back() != '\\') Graph.path += '/';
  const bool detect = driver == Detect;
  if (detect) driver = VGA;
  if (driver < 0) {
    Fail(GrNotDetected, driver, "graphics driver " + std::to_string(driver) + " names no display");
    return;
  }
  if (driver > PC3270) {
    Fail(GrInvalidDeviceNum, driver, "there is no graphics driver " + std::to_string(driver) + " (1 to 10)");
    return;
  }
  if (LoadDriver(driver) != GrOk) return;
  const int highest = static_cast<int>(Graph.driver.modes.size()) - 1;
  if (detect) mode = static_cast<std::int16_t>(highest);
  if (mode < 0 || mode > highest) {
    Fail(GrInvalidMode, driver, Graph.driver.name + " has no mode " + std::to_string(mode));
    return;
  }
  if (!EnterMode(mode, false)) {
    Fail(GrNoDisplay, driver, "no display can be had for " + Graph.driver.name);
    return;
  }
  Graph.active = true;
  AddCleanup(ReturnDisplay);
}

int GraphResult() {
  const int result = Graph.result;
  Graph.result = GrOk;
  return result;
}

int GetMaxMode() { return Graph.active ? static_cast<int>(Graph.driver.modes.size()) - 1 : 0; }

void SetGraphMode(int mode) {
  if (!Graph.active) {
    Graph.result = GrNoInitGraph;
    return;
  }
  if (mode < 0 || mode > GetMaxMode()) {
    Graph.result = GrInvalidMode;
    return;
  }
  if (!EnterMode(mode, true)) Graph.result = GrNoDisplay;
}

void CloseGraph() {
  if (!Graph.active) return;
  ReturnDisplay();
  RemoveCleanup(ReturnDisplay);
  ForgetFonts();
  Graph.driver = DriverInfo{};
  Graph.width = Graph.height = 0;
}

int GetMaxX() { return Graph.active ? Graph.width - 1 : 0; }
int GetMaxY() { return Graph.active ? Graph.height - 1 : 0; }
int GetMaxColor() { return Graph.active ? Graph.max_colour : 0; }

}  // namespace platform
