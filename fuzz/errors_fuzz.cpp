// SPDX-License-Identifier: GPL-2.0-or-later
// "Error.msg" through LoadErrorTexts, then one report with messages on, in
// text mode or in graphics mode. Input: byte 0 flags (bit 0 graphics mode),
// byte 1 the procedure number, byte 2 the error code, the rest the file.
// The texts keep their limits, the report shows no control character taken
// from the file, and in graphics mode the lines stay inside the raster.
#include <cstdint>
#include <string>

#include "chartkit/errors.h"
#include "chartkit/raster.h"
#include "fuzz/capture.h"
#include "fuzz/check.h"
#include "platform/runtime/dosfile.h"
#include "platform/video/video.h"

namespace dos = platform::dos;
using namespace chartkit;

namespace {

FUZZ_NO_COVERAGE bool HiddenBytesClear() {
  for (int i = 8000; i < 8192; ++i)
    if (platform::VideoMemory[i]) return false;
  for (int i = 16192; i < 16384; ++i)
    if (platform::VideoMemory[i]) return false;
  return true;
}

bool NoLineBreak(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Headless();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return -1;
  const bool graphics = data[0] & 1;
  const auto procedure = static_cast<std::int16_t>(data[1] % ProcedureCount);
  const auto code = static_cast<std::int16_t>(data[2] % ErrorCodeCount);
  dos::MemoryFiles files;
  files["Error.msg"].assign(data + 3, data + size);
  // The cell font's glyph g is g in every row, so drawn text is visible.
  auto& font = files["8x8.FON"];
  for (int g = 0; g < 256; ++g) font.insert(font.end(), 8, static_cast<std::uint8_t>(g));
  dos::UseMemoryFiles(&files);
  fuzzsupport::CaptureOutput();

  Kit.errors.ErrorMessages = false;
  Kit.errors.ErrorHalt = false;
  LoadErrorTexts();
  for (const auto& name : Kit.errors.ProcedureNames) FUZZ_CHECK(name.size() <= 80 && NoLineBreak(name));
  for (const auto& text : Kit.errors.ErrorTexts) FUZZ_CHECK(text.size() <= 80 && NoLineBreak(text));
  FUZZ_CHECK(Kit.errors.ErrorFileTrailer.size() <= 40 && NoLineBreak(Kit.errors.ErrorFileTrailer));

  if (graphics) {
    Kit.raster.CellFontLoaded = false;
    Kit.raster.DrawTarget = VisibleScreen();
    EnterGraphics();
    Kit.raster.TextColumn = 7;
    Kit.raster.TextRow = 3;
  }
  Kit.errors.ErrorMessages = true;
  ReportKitError(procedure, code);
  FUZZ_CHECK(Kit.errors.LastKitError == code);
  if (graphics) {
    FUZZ_CHECK(Kit.raster.TextColumn == 7 && Kit.raster.TextRow == 3);
    FUZZ_CHECK(HiddenBytesClear());
    EndGraphic();
  } else {
    const std::string first =
        "Kestrel Error #" + std::to_string(code) + " in procedure #" + std::to_string(procedure) + "\r\n";
    const std::string& out = fuzzsupport::Captured;
    FUZZ_CHECK(out.compare(0, first.size(), first) == 0);
    const std::string rest = out.substr(first.size());
    FUZZ_CHECK(rest.size() >= 2 && rest.front() == '(');
    for (unsigned char c : rest) FUZZ_CHECK(c >= 32 && c != 127 && !(c >= 128 && c <= 159));
    FUZZ_CHECK(rest.size() >= 15 && rest.compare(rest.size() - 15, 15, ").  Hit enter: ") == 0);
  }
  dos::UseMemoryFiles(nullptr);
  return 0;
}
