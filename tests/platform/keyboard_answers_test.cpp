// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's answers among the keys: whatever pieces the bytes come
// in, answers are taken out whole and every other byte is a key, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard/terminal_input.h"

namespace {

using namespace platform;

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += c == 0x1b ? std::string("ESC") : std::string(1, static_cast<char>(c));
  return out;
}

// Feeds `pieces` a millisecond apart, then lets any hold run out; the keys
// in the order they are taken.
std::string KeysFrom(const std::vector<std::string>& pieces, bool release) {
  ResetTerminalInput();
  ExpectTerminalAnswers(true, 2);
  long long now = 1000;
  std::string keys;
  for (const std::string& piece : pieces) {
    FeedTerminalInput(piece.data(), piece.size(), now++);
    while (TerminalKeyWaiting()) keys += static_cast<char>(TakeTerminalKey());
  }
  if (release) {
    now += TerminalHoldMs;
    ReleaseTerminalHold(now);
    while (TerminalKeyWaiting()) keys += static_cast<char>(TakeTerminalKey());
  }
  return keys;
}

TEST(TerminalInput, AnswersOutKeysInOrder) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::string keys;
    int sixel;
    int area_width, area_height, cell_width, cell_height;
  } cases[] = {
      {"answer alone", {"\x1b[?62;4;22c"}, "", 1, 0, 0, 0, 0},
      {"keys around", {"ab\x1b[?62;4;22cde"}, "abde", 1, 0, 0, 0, 0},
      {"byte by byte", {"a", "\x1b", "[", "?", "6", "2", ";", "4", "c", "b"}, "ab", 1, 0, 0, 0, 0},
      {"no sixel", {"\x1b[?63;1;2;6;9;15;16;22;28c"}, "", 0, 0, 0, 0, 0},
      {"the sizes, then the attributes", {"\x1b[4;316;484t\x1b[6;13;6tk\x1b[?62;4c"}, "k", 1, 484, 316, 6, 13},
      {"arrow keys stay keys", {"\x1b[A", "\x1b[1;5C"}, "\x1b[A\x1b[1;5C", -1, 0, 0, 0, 0},
      {"Escape then letters", {"\x1b", "x"}, "\x1bx", -1, 0, 0, 0, 0},
      {"a broken answer is keys", {"\x1b[?62;4x"}, "\x1b[?62;4x", -1, 0, 0, 0, 0},
      {"a key after a broken one", {"\x1b\x1b[?62;4c"}, "\x1b", 1, 0, 0, 0, 0},
      {"a cell size no screen has is ignored", {"\x1b[6;1000000;6t\x1b[?62;4c"}, "", 1, 0, 0, 0, 0},
      {"too long for an answer", {"\x1b[" + std::string(80, '1')}, "\x1b[" + std::string(80, '1'), -1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(KeysFrom(c.pieces, false)), Printable(c.keys)) << c.name;
    const TerminalAnswers& a = TerminalAnswersSoFar();
    EXPECT_EQ(a.sixel, c.sixel) << c.name;
    EXPECT_EQ(a.area_width, c.area_width) << c.name;
    EXPECT_EQ(a.area_height, c.area_height) << c.name;
    EXPECT_EQ(a.cell_width, c.cell_width) << c.name;
    EXPECT_EQ(a.cell_height, c.cell_height) << c.name;
  }
  ResetTerminalInput();
}

// The start of an answer is held only so long: Escape typed alone reaches
// the program after TerminalHoldMs, and what follows it is looked at anew.
TEST(TerminalInput, AHeldStartBecomesKeysInTime) {
  EXPECT_EQ(Printable(KeysFrom({"a\x1b"}, false)), "a");
  EXPECT_TRUE(TerminalInputReading());
  EXPECT_EQ(TerminalHoldLeftMs(1000), TerminalHoldMs);
  ReleaseTerminalHold(1000 + TerminalHoldMs - 1);
  EXPECT_FALSE(TerminalKeyWaiting()) << "not before its time";
  EXPECT_EQ(Printable(KeysFrom({"a\x1b"}, true)), "aESC");
  EXPECT_EQ(TerminalHoldLeftMs(5000), -1);
  EXPECT_EQ(Printable(KeysFrom({"\x1b[?62;"}, true)), "ESC[?62;");
  ResetTerminalInput();
}

// Once every question is answered (the attributes and both sizes), nothing
// more is read here: later keys stay in the terminal for whoever reads next.
TEST(TerminalInput, ReadingEndsWithTheLastAnswer) {
  ResetTerminalInput();
  ExpectTerminalAnswers(true, 2);
  const std::string sizes = "\x1b[4;316;484t\x1b[6;13;6t";
  FeedTerminalInput(sizes.data(), sizes.size(), 0);
  EXPECT_TRUE(TerminalInputReading());
  const std::string attributes = "\x1b[?62;4c";
  FeedTerminalInput(attributes.data(), attributes.size(), 0);
  EXPECT_FALSE(TerminalInputReading());
  EXPECT_EQ(TerminalAnswersSoFar().count, 3u);
  ResetTerminalInput();
}

}  // namespace
