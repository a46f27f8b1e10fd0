// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's answers among the keys: whatever pieces the bytes come
// in, answers are taken out whole and every other byte is a key, in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/terminal_input.h"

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
      {"a report no key sends is no keys", {"\x1b[?62;4x"}, "", -1, 0, 0, 0, 0},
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
  ResetTerminalInput();
}

// What no key sends (ESC [ ?, ESC [ 4 ;, ESC [ 6 ;) is an answer on its way:
// held longer, pieced together when the rest comes, and dropped, never
// keys, when it never does; so is one longer than any answer.
TEST(TerminalInput, AnswersInPiecesOrUnfinishedAreNoKeys) {
  const std::string long_attributes = "\x1b[?" + std::string(60, '1') + ";4;22c";  // 67 bytes
  const std::string long_area = "\x1b[4;" + std::string(60, '0') + "316;484t";     // 70 bytes
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    bool release;
    std::string keys;
    int sixel;
  } cases[] = {
      {"unfinished attributes", {"\x1b[?62;4"}, true, "", -1},
      {"unfinished area", {"a\x1b[4;316"}, true, "a", -1},
      {"unfinished cell size", {"\x1b[6;13;"}, true, "", -1},
      {"a 67-byte answer", {long_attributes, "k"}, false, "k", 1},
      {"a 70-byte size answer", {long_area, "\x1b[?62c"}, false, "", 0},
      {"longer than any answer", {"\x1b[?" + std::string(300, '2') + "c", "k"}, false, "k", -1},
      {"End and PgDn keys stay keys", {"\x1b[4~\x1b[6;5~"}, false, "\x1b[4~\x1b[6;5~", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(KeysFrom(c.pieces, c.release)), Printable(c.keys)) << c.name;
    EXPECT_EQ(TerminalAnswersSoFar().sixel, c.sixel) << c.name;
  }
  // In two pieces 300 ms apart: still one answer.
  ResetTerminalInput();
  ExpectTerminalAnswers(true, 0);
  FeedTerminalInput("\x1b[?62;", 6, 1000);
  EXPECT_EQ(TerminalHoldLeftMs(1000), TerminalAnswerHoldMs);
  ReleaseTerminalHold(1300);
  FeedTerminalInput("4;22c", 5, 1300);
  EXPECT_FALSE(TerminalKeyWaiting());
  EXPECT_EQ(TerminalAnswersSoFar().sixel, 1);
  // Unfinished, and a key typed a while later: the key alone.
  ResetTerminalInput();
  FeedTerminalInput("\x1b[?62;4", 7, 1000);
  FeedTerminalInput("y", 1, 1000 + TerminalHoldMs);
  ASSERT_TRUE(TerminalKeyWaiting());
  EXPECT_EQ(TakeTerminalKey(), 'y');
  EXPECT_FALSE(TerminalKeyWaiting());
  EXPECT_EQ(TerminalHoldLeftMs(1000 + TerminalHoldMs), -1);
  // Unfinished: dropped at its time, not before.
  ResetTerminalInput();
  FeedTerminalInput("\x1b[?62;", 6, 1000);
  ReleaseTerminalHold(1000 + TerminalAnswerHoldMs - 1);
  EXPECT_EQ(TerminalHoldLeftMs(1000 + TerminalAnswerHoldMs - 1), 1);
  ReleaseTerminalHold(1000 + TerminalAnswerHoldMs);
  EXPECT_EQ(TerminalHoldLeftMs(1000 + TerminalAnswerHoldMs), -1);
  EXPECT_FALSE(TerminalKeyWaiting());
  ResetTerminalInput();
}

// The largest picture the terminal draws (XTSMGRAPHICS): taken when it
// succeeded, and the attributes after it end every wait for it.
TEST(TerminalInput, TheLargestPicture) {
  const struct {
    const char* answer;
    int width, height;
  } cases[] = {
      {"\x1b[?2;0;16384;16384S", 16384, 16384},
      {"\x1b[?2;0;1491;994S", 1491, 994},
      {"\x1b[?2;0;1000;780S", 1000, 780},
      {"\x1b[?2;3;0S", 0, 0},    // failed
      {"\x1b[?1;0;256S", 0, 0},  // colour registers, not the size
  };
  for (const auto& c : cases) {
    ResetTerminalInput();
    ExpectTerminalAnswers(true, 0, true);
    FeedTerminalInput(c.answer, std::strlen(c.answer), 0);
    EXPECT_EQ(TerminalAnswersSoFar().graphics_width, c.width) << c.answer;
    EXPECT_EQ(TerminalAnswersSoFar().graphics_height, c.height) << c.answer;
    EXPECT_FALSE(TerminalKeyWaiting());
  }
  ResetTerminalInput();
  ExpectTerminalAnswers(true, 2, true);
  FeedTerminalInput("\x1b[?62;4c", 9, 0);
  EXPECT_FALSE(TerminalAnswersDue()) << "a terminal that knows neither question said so by answering the last";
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
