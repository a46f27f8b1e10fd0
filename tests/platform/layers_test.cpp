// SPDX-License-Identifier: GPL-2.0-or-later
// The platform's folders include one another only downward: the display
// never reaches into the keyboard, the terminal into neither, and the
// keyboard sees the display only through its key-wait part.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The project headers a file includes ("platform/..." paths).
std::vector<std::string> Includes(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> found;
  for (std::string line; std::getline(in, line);) {
    const std::string mark = "#include \"";
    if (line.rfind(mark, 0) != 0) continue;
    const std::size_t end = line.find('"', mark.size());
    if (end != std::string::npos) found.push_back(line.substr(mark.size(), end - mark.size()));
  }
  return found;
}

TEST(Layers, NoFolderReachesAbove) {
  const struct {
    const char* folder;
    const char* forbidden;  // an include path prefix
    const char* allowed;    // ...except this one header ("" none)
  } rules[] = {
      {"platform/display", "platform/keyboard/", ""},
      {"platform/terminal", "platform/display/", ""},
      {"platform/terminal", "platform/keyboard/", ""},
      {"platform/keyboard", "platform/display/", "platform/display/display_keys.h"},
  };
  const std::filesystem::path root = GAINCHART_SOURCE_DIR;
  for (const auto& rule : rules) {
    SCOPED_TRACE(std::string(rule.folder) + " includes " + rule.forbidden);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / rule.folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      for (const std::string& include : Includes(entry.path()))
        if (include.rfind(rule.forbidden, 0) == 0 && include != rule.allowed)
          ADD_FAILURE() << entry.path().lexically_relative(root).string() << " includes " << include;
    }
    EXPECT_GT(files, 0);
  }
}

}  // namespace
