// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/runtime/options.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/runtime/output.h"

namespace platform {
namespace {

// The licence, on the line under the version.
constexpr const char* LicenceLine = "Licence GPL-2.0-or-later: GNU GPL version 2 or later; there is NO WARRANTY.\n";

}  // namespace

std::string VersionText(const char* program) {
  return std::string(program) + " (gainchart) " + GAINCHART_VERSION + "\n" + LicenceLine;
}

// Arguments are taken in order and the first match ends the program, so "--version --help" prints
// only the version. It returns to the caller only when neither option is present.
void AnswerStandardOptions(int argc, char** argv, const char* program, const char* help) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      WriteToStdout(help);
    } else if (arg == "--version") {
      WriteToStdout(VersionText(program));
    } else {
      continue;
    }
    // Ending by std::exit rather than returning still runs the registered cleanups.
    std::exit(0);
  }
}

}  // namespace platform
