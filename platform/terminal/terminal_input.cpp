// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t MaxAnswer = 256;  // longer is no answer: dropped
constexpr std::size_t MaxKeys = 4096;   // beyond, the oldest keys are dropped

TerminalAnswers Answers;
bool AttributesDue = false;
int SizesDue = 0;
bool GraphicsDue = false;
char Held[MaxAnswer];  // the start of what may be an answer
std::size_t HeldSize = 0;
long long HeldSince = 0;
long long HeldLast = 0;       // when the last byte held came
bool Dropping = false;        // inside an answer too long to be one, until its final byte
unsigned char Keys[MaxKeys];  // a ring
std::size_t KeyStart = 0, KeyCount = 0;

void AddKey(unsigned char key) {
  if (KeyCount == MaxKeys) {
    KeyStart = (KeyStart + 1) % MaxKeys;
    --KeyCount;
  }
  Keys[(KeyStart + KeyCount) % MaxKeys] = key;
  ++KeyCount;
}

// Partial: could still become an answer or keys; Answering: no key
// sequence starts so (ESC [ ?, ESC [ 4 ;, ESC [ 6 ;), so it is an answer's
// start; Complete; NotAnswer: keys; TooLong: an answer's start longer than
// any answer.
enum Match { Partial, Answering, Complete, NotAnswer, TooLong };

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Parameter(char c) { return Digit(c) || c == ';'; }
bool Final(char c) { return c >= 0x40 && c <= 0x7e; }

// Whether bytes[0..size) (starting with ESC) is an answer, or could still become one.
Match MatchAnswer(const char* bytes, std::size_t size) {
  if (size < 2) return Partial;
  if (bytes[1] != '[') return NotAnswer;
  if (size < 3) return Partial;
  const char kind = bytes[2];
  if (kind != '?' && kind != '4' && kind != '6') return NotAnswer;
  std::size_t i = 3;
  if (kind != '?') {  // the size answers: ESC [ 4 ; and ESC [ 6 ;
    if (size < 4) return Partial;
    if (bytes[3] != ';') return NotAnswer;
    i = 4;
  }
  while (i < size && Parameter(bytes[i])) ++i;
  if (i == size) return size < MaxAnswer ? Answering : TooLong;
  if (kind == '?' && (bytes[i] == 'c' || bytes[i] == 'S')) return Complete;
  if (kind != '?' && bytes[i] == 't') return Complete;
  return NotAnswer;
}

// Numbers of a complete answer, from after ESC [ (and '?') to its final byte.
int Numbers(const char* bytes, std::size_t size, long long* out, int capacity) {
  int count = 0;
  long long value = 0;
  bool any = false;
  for (std::size_t i = 2; i < size; ++i) {
    if (Digit(bytes[i])) {
      value = value > 100000 ? value : value * 10 + (bytes[i] - '0');
      any = true;
    } else if (bytes[i] == ';' || i + 1 == size) {
      if (count < capacity) out[count] = any ? value : 0;
      ++count;
      value = 0;
      any = false;
    }
  }
  return count;
}

void TakeAnswer(const char* bytes, std::size_t size) {
  ++Answers.count;
  long long n[16] = {};
  const int count = Numbers(bytes, size, n, 16);
  if (bytes[size - 1] == 'c') {
    Answers.sixel = 0;
    for (int i = 0; i < count && i < 16; ++i)
      if (n[i] == 4) Answers.sixel = 1;
    // Asked last and answered by every terminal, in order: a question asked
    // before it and not answered by now never will be.
    AttributesDue = false;
    SizesDue = 0;
    GraphicsDue = false;
    return;
  }
  if (bytes[size - 1] == 'S') {  // the graphics size: ? 2 ; status ; width ; height
    GraphicsDue = false;
    if (count < 4 || n[0] != 2 || n[1] != 0 || n[2] <= 0 || n[3] <= 0) return;
    Answers.graphics_width = static_cast<int>(std::min<long long>(n[2], 65535));
    Answers.graphics_height = static_cast<int>(std::min<long long>(n[3], 65535));
    return;
  }
  if (count < 3 || (n[0] != 4 && n[0] != 6)) return;
  // No screen is this large: such an answer is damaged, and its numbers,
  // multiplied by a terminal's columns and rows, would overflow.
  constexpr long long MostPixels = 65535;
  if (n[1] > MostPixels || n[2] > MostPixels) return;
  const int height = static_cast<int>(n[1]), width = static_cast<int>(n[2]);
  if (n[0] == 4) {
    Answers.area_width = width;
    Answers.area_height = height;
  } else {
    Answers.cell_width = width;
    Answers.cell_height = height;
  }
  if (SizesDue > 0) --SizesDue;
}

// Classifies what is held: answers out, keys on, the start of an answer
// kept, an answer too long to be one dropped.
void Scan() {
  std::size_t start = 0;
  while (start < HeldSize) {
    if (Dropping) {
      Dropping = Parameter(Held[start++]);
      continue;
    }
    if (Held[start] != '\x1b') {
      AddKey(static_cast<unsigned char>(Held[start++]));
      continue;
    }
    std::size_t end = start + 1;
    Match m = Partial, before = Partial;
    for (; end <= HeldSize; ++end) {
      before = m;
      m = MatchAnswer(Held + start, end - start);
      if (m != Partial && m != Answering) break;
    }
    if (m == Partial || m == Answering) break;  // wait for the rest
    if (m == Complete) {
      TakeAnswer(Held + start, end - start);
      start = end;
    } else if (m == TooLong) {
      start = end;
      Dropping = true;
    } else if (before == Answering && Final(Held[end - 1]) && Held[start + 2] == '?') {
      start = end;  // a report no key sends (ESC [ ? ...) and no answer asked for: dropped
    } else if (before == Answering && !Final(Held[end - 1])) {
      start = end - 1;  // an answer's start broken off: dropped; what broke it is looked at anew
    } else {
      AddKey(0x1b);  // ESC and what follows are keys
      ++start;
    }
  }
  std::memmove(Held, Held + start, HeldSize - start);
  HeldSize -= start;
}

// Whether what is held is the start of an answer (held longer, never keys).
bool HoldingAnswer() { return HeldSize > 0 && MatchAnswer(Held, HeldSize) == Answering; }

// Whether `c` can come next in the answer whose start is held.
bool Continues(char c) {
  if (Parameter(c)) return true;
  return Held[2] == '?' ? c == 'c' || c == 'S' : c == 't';
}

}  // namespace

const TerminalAnswers& TerminalAnswersSoFar() { return Answers; }

void ExpectTerminalAnswers(bool device_attributes, int sizes, bool graphics) {
  AttributesDue = AttributesDue || device_attributes;
  SizesDue += sizes;
  GraphicsDue = GraphicsDue || graphics;
}

bool TerminalAnswersDue() { return AttributesDue || SizesDue > 0 || GraphicsDue; }

bool TerminalInputReading() { return TerminalAnswersDue() || HeldSize > 0 || Dropping; }

void FeedTerminalInput(const char* bytes, std::size_t size, long long now_ms) {
  // A byte that comes a while after an answer's start and cannot continue
  // it was typed: the start is an answer never finished, dropped.
  if (size > 0 && HoldingAnswer() && now_ms - HeldLast >= TerminalHoldMs && !Continues(bytes[0])) HeldSize = 0;
  if (size > 0) HeldLast = now_ms;
  while (size > 0) {
    const std::size_t room = sizeof Held - HeldSize;
    const std::size_t n = size < room ? size : room;
    if (HeldSize == 0) HeldSince = now_ms;
    std::memcpy(Held + HeldSize, bytes, n);
    HeldSize += n;
    bytes += n;
    size -= n;
    const std::size_t before = HeldSize;
    Scan();
    if (HeldSize > 0 && HeldSize != before) HeldSince = now_ms;  // a new start is held
  }
}

int ReadTerminalInput() {
  char bytes[512];
  for (;;) {
    const ssize_t n = ::read(0, bytes, sizeof bytes);
    if (n > 0) {
      FeedTerminalInput(bytes, static_cast<std::size_t>(n), TerminalNowMs());
      return 1;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    return -1;
  }
}

int TerminalHoldLeftMs(long long now_ms) {
  if (HeldSize == 0) return -1;
  const long long left = HeldSince + (HoldingAnswer() ? TerminalAnswerHoldMs : TerminalHoldMs) - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

void ReleaseTerminalHold(long long now_ms) {
  if (HeldSize == 0 || TerminalHoldLeftMs(now_ms) > 0) return;
  if (HoldingAnswer()) {  // an answer never finished: no keys in it
    HeldSize = 0;
    return;
  }
  // Nothing completed it in time: a key (Escape), then the rest rescanned.
  AddKey(static_cast<unsigned char>(Held[0]));
  std::memmove(Held, Held + 1, HeldSize - 1);
  --HeldSize;
  Scan();
  if (HeldSize > 0) HeldSince = now_ms;
}

bool TerminalKeyWaiting() { return KeyCount > 0; }

int TakeTerminalKey() {
  if (KeyCount == 0) return -1;
  const int key = Keys[KeyStart];
  KeyStart = (KeyStart + 1) % MaxKeys;
  --KeyCount;
  return key;
}

long long TerminalNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ResetTerminalInput() {
  Answers = TerminalAnswers{};
  AttributesDue = false;
  SizesDue = 0;
  GraphicsDue = false;
  HeldSize = 0;
  Dropping = false;
  KeyStart = KeyCount = 0;
}

}  // namespace platform
