// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/errors.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "chartkit/raster.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/output.h"
#include "platform/runtime/runerror.h"

namespace chartkit {

namespace {

constexpr std::uint16_t KitModule = 0x0002;
constexpr std::uint16_t ReadErrorTextsOperation = 0x0002;
// Every kit ending is a failure to the caller's script.
constexpr int KitEndingCode = 1;
constexpr int KeyEnter = 13;
constexpr int KeyCtrlC = 3;
constexpr int LineLength = 80;
constexpr int TrailerLength = 40;

[[noreturn]] void EndByKit() { platform::EndProgram(KitEndingCode); }

[[noreturn]] void Fatal(std::string_view text, int number) {
  EndGraphic();
  platform::WriteLine(std::string(text) + std::to_string(number));
  EndByKit();
}

// On the terminal a text from the file must not carry control sequences.
std::string Printable(std::string_view text) {
  std::string out(text);
  if (Kit.raster.GraphicsActive) return out;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || (b >= 128 && b <= 159)) c = '?';
  }
  return out;
}

// Column 1 of `row` cleared to the end of the line: on the console in text
// mode, as blank cells of the graphics screen in graphics mode.
void StartLine(int row) {
  if (!Kit.raster.GraphicsActive) {
    if (row) platform::ConsoleGotoXY(1, row);
    platform::ConsoleClearToEndOfLine();
    return;
  }
  if (row) {
    Kit.raster.TextColumn = 1;
    Kit.raster.TextRow = static_cast<std::int16_t>(row);
  }
  const std::int16_t column = Kit.raster.TextColumn;
  for (int r = 0; r < 8; ++r) {
    std::uint8_t* line = Kit.raster.DrawTarget + RowOffset(static_cast<std::int16_t>(8 * (Kit.raster.TextRow - 1) + r));
    for (int c = column - 1; c < TextColumns; ++c) line[c] = 0;
  }
}

// Keys until Enter (true) or Ctrl-C (false); a 0 brings one more code, which
// belongs to the same key.
bool WaitForEnter() {
  for (;;) {
    const int key = platform::ReadKey();
    if (key == KeyEnter) return true;
    if (key == KeyCtrlC) return false;
    if (key == 0) platform::ReadKey();
  }
}

// One line of "Error.msg" into `line`: ended by CR LF, CR or LF; cut at
// `limit`. The string is refilled in place, so a second start allocates
// nothing; the buffered bytes up to the line's end are taken at once.
void ReadLine(platform::dos::TextFile& text, std::size_t limit, std::string& line) {
  line.clear();
  for (int c = platform::dos::PeekByte(text); c >= 0; c = platform::dos::PeekByte(text)) {
    if (c != '\r' && c != '\n') {
      // PeekByte has made sure of a byte in the buffer; the run goes on to
      // a line end, the data's end or the buffer's end.
      const std::uint8_t* const from = text.buffer.data() + text.start;
      const std::uint8_t* const to = text.buffer.data() + text.end;
      const std::uint8_t* p = from;
      while (p < to && *p != '\r' && *p != '\n' && *p != platform::dos::EndOfTextData) ++p;
      const std::size_t room = limit - std::min(limit, line.size());
      line.append(reinterpret_cast<const char*>(from), std::min(room, static_cast<std::size_t>(p - from)));
      text.start += static_cast<std::size_t>(p - from);
      continue;
    }
    platform::dos::SkipByte(text);
    if (c == '\r' && platform::dos::PeekByte(text) == '\n') platform::dos::SkipByte(text);
    break;
  }
  if (text.error) platform::RunError(text.error, {KitModule, ReadErrorTextsOperation});
}

}  // namespace

void ReportKitError(std::int16_t procedure, std::int16_t code) {
  if (procedure < 0 || procedure >= ProcedureCount) Fatal("FATAL Error 1: illegal procedure number ", procedure);
  if (code < 0 || code >= ErrorCodeCount) Fatal("FATAL Error 2: illegal Error code ", code);
  Kit.errors.LastKitError = code;
  if (Kit.errors.ErrorHalt) EndGraphic();
  if (!Kit.errors.ErrorMessages && !Kit.errors.ErrorHalt) return;

  const std::int16_t column = Kit.raster.TextColumn;
  const std::int16_t row = Kit.raster.TextRow;
  // In graphics mode the lines go to the screen the user sees.
  std::uint8_t* const target = Kit.raster.DrawTarget;
  if (Kit.raster.GraphicsActive) Kit.raster.DrawTarget = VisibleScreen();
  StartLine(24);
  // Appended piece by piece: GCC 12 at -O3 takes "literal" + string for an
  // overlapping copy and fails the Release build.
  std::string line = "Kestrel Error #";
  line += std::to_string(code);
  line += " in procedure #";
  line += std::to_string(procedure);
  platform::WriteLine(line);
  if (Kit.errors.ErrorMessages) {
    StartLine(0);
    std::string text = "(";
    text += Printable(Kit.errors.ErrorTexts[code]);
    text += " in ";
    text += Printable(Kit.errors.ProcedureNames[procedure]);
    text += ")";
    platform::Write(text);
  }
  if (Kit.errors.ErrorHalt) EndByKit();

  platform::Write(".  Hit enter: ");
  const bool enter = WaitForEnter();
  Kit.raster.DrawTarget = target;
  if (!enter) {
    EndGraphic();
    EndByKit();
  }
  if (Kit.raster.GraphicsActive) {
    Kit.raster.TextColumn = column;
    Kit.raster.TextRow = row;
  } else if (column >= 1 && column <= TextColumns && row >= 1 && row <= TextRows) {
    platform::ConsoleGotoXY(column, row);
  }
}

void ErrorMessagesOn() { Kit.errors.ErrorMessages = true; }
void ErrorMessagesOff() { Kit.errors.ErrorMessages = false; }
void ErrorHaltOff() { Kit.errors.ErrorHalt = false; }

void LoadErrorTexts() {
  Kit.errors.ProcedureNames[0] = "InitGraphic";
  Kit.errors.ErrorTexts[0] = "Error.MSG missing";
  platform::dos::TextFile text;
  if (platform::dos::OpenText(text, "Error.msg") != platform::dos::DosOk) {
    for (int i = 1; i < ProcedureCount; ++i) Kit.errors.ProcedureNames[i] = "** UNKNOWN **";
    for (int i = 1; i < ErrorCodeCount; ++i) Kit.errors.ErrorTexts[i] = "** UNKNOWN **";
    ReportKitError(0, 0);
    return;
  }
  for (auto& name : Kit.errors.ProcedureNames) ReadLine(text, LineLength, name);
  for (auto& error : Kit.errors.ErrorTexts) ReadLine(text, LineLength, error);
  ReadLine(text, TrailerLength, Kit.errors.ErrorFileTrailer);
  platform::dos::CloseText(text);
}

}  // namespace chartkit
