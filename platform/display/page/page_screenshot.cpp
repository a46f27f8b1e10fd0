// Screenshots in a web page: the page saves its canvas as a PNG itself, so
// the build for the browser carries no PNG writer.
#include "platform/display/screenshot.h"

namespace platform {

bool ScreenUsable(const Screen& screen) {
  return screen.width > 0 && screen.height > 0 && screen.width <= MaxScreenSide && screen.height <= MaxScreenSide &&
         screen.pixels.size() >= static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height);
}

// Only a screenshot is ever shown at square pixels, and a page writes none.
const Screen& AspectScreen(const Screen& screen, Screen&) { return screen; }

bool WriteScreenshot(const Screen&, const std::string&, std::string& error) {
  error = "a web page writes no files (its \"Save as PNG\" saves the canvas)";
  return false;
}

}  // namespace platform
