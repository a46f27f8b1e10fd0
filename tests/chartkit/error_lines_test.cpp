// SPDX-License-Identifier: GPL-2.0-or-later
// "Error.msg" lines are taken from the text reader's buffer a run at a
// time: a line across the buffer's end, a line end across it, and a Ctrl-Z
// in the middle of a line must read as byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "chartkit/errors.h"
#include "platform/runtime/dosfile.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;

struct ErrorLines : kittest::ErrorFile {
  void Load(const std::string& text) {
    File(text);
    LoadErrorTexts();
  }
};

// The reader's buffer holds 4096 bytes.
constexpr std::size_t Buffer = 4096;

TEST_F(ErrorLines, ALineAcrossTheBuffersEnd) {
  // Line 1 fills the buffer but for 10 bytes; line 2 starts there and ends
  // in the next buffer, cut at 80 characters.
  std::string text =
      std::string(Buffer - 12, 'a') + "\r\n" + std::string(5, 'b') + std::string(100, 'c') + "\r\nthird\r\n";
  Load(text);
  EXPECT_EQ(Kit.errors.ProcedureNames[0], std::string(80, 'a'));
  EXPECT_EQ(Kit.errors.ProcedureNames[1], std::string(5, 'b') + std::string(75, 'c'));
  EXPECT_EQ(Kit.errors.ProcedureNames[2], "third");
}

TEST_F(ErrorLines, ALineEndAcrossTheBuffersEnd) {
  // CR is the buffer's last byte, LF the next buffer's first: one line end.
  Load(std::string(Buffer - 1, 'x') + "\r\nnext\r\n");
  EXPECT_EQ(Kit.errors.ProcedureNames[0], std::string(80, 'x'));
  EXPECT_EQ(Kit.errors.ProcedureNames[1], "next");
  EXPECT_EQ(Kit.errors.ProcedureNames[2], "");
}

TEST_F(ErrorLines, CtrlZEndsTheDataInTheMiddleOfALine) {
  Load("first\r\nsec\x1aond\r\nthird\r\n");
  EXPECT_EQ(Kit.errors.ProcedureNames[0], "first");
  EXPECT_EQ(Kit.errors.ProcedureNames[1], "sec");
  EXPECT_EQ(Kit.errors.ProcedureNames[2], "");
  EXPECT_EQ(Kit.errors.ErrorFileTrailer, "");
}

}  // namespace
