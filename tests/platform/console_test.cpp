// SPDX-License-Identifier: GPL-2.0-or-later
// Console sequences: on a terminal, and nothing on anything else.
#include "platform/console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <functional>

namespace {

// What the console sends to standard output while `body` runs, with
// standard output a terminal (a pseudo-terminal) or a pipe.
std::string Sent(bool terminal, const std::function<void()>& body) {
  // A failed set-up returns its message as the output, which then shows up in the caller's
  // comparison.
  int reader = -1, writer = -1;
  if (terminal) {
    if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  } else {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    reader = fds[0];
    writer = fds[1];
  }
  // Descriptor 1 is shared by the whole process. It is saved here and put back as soon as the body
  // returns, so test output does not land in the capture.
  const int saved = ::dup(1);
  ::dup2(writer, 1);
  body();
  ::dup2(saved, 1);
  ::close(saved);
  ::close(writer);
  ::fcntl(reader, F_SETFL, O_NONBLOCK);
  // Reading starts only after the body has finished, so the output has to fit the buffer of the
  // pipe or terminal. The reader does not block, so the loop ends once nothing is left.
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(reader, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  return out;
}

TEST(Console, AnsiOnATerminal) {
  using namespace platform;
  // ConsoleGotoXY takes the column first, the sequence the row first: (1, 24) becomes 24;1.
  // Positions outside 80 by 25 send nothing. Colours change from DOS to ANSI order, so blue 1
  // becomes 44, and 12 keeps its low three bits, 4, which is red, 41.
  const struct {
    const char* name;
    std::function<void()> call;
    std::string sent;
  } cases[] = {
      {"goto", [] { ConsoleGotoXY(1, 24); }, "\x1b[24;1H"},
      {"goto corner", [] { ConsoleGotoXY(80, 25); }, "\x1b[25;80H"},
      {"goto outside",
       [] {
         ConsoleGotoXY(81, 1);
         ConsoleGotoXY(0, 5);
         ConsoleGotoXY(1, 26);
         ConsoleGotoXY(3, 0);
       },
       ""},
      {"clear line", [] { ConsoleClearToEndOfLine(); }, "\x1b[K"},
      {"clear screen", [] { ConsoleClearScreen(); }, "\x1b[2J\x1b[H"},
      {"black", [] { ConsoleTextBackground(0); }, "\x1b[40m"},
      {"blue", [] { ConsoleTextBackground(1); }, "\x1b[44m"},
      {"brown", [] { ConsoleTextBackground(6); }, "\x1b[43m"},
      {"light red uses its low bits", [] { ConsoleTextBackground(12); }, "\x1b[41m"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sent(true, c.call), c.sent) << c.name;
}

TEST(Console, NothingOnAPipe) {
  using namespace platform;
  // Each of these calls would send something on a terminal, so the empty result is due to the pipe
  // alone.
  EXPECT_EQ(Sent(false,
                 [] {
                   ConsoleGotoXY(1, 1);
                   ConsoleClearToEndOfLine();
                   ConsoleClearScreen();
                   ConsoleTextBackground(4);
                 }),
            "");
}

}  // namespace
