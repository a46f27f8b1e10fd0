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

// The reader's state: one record.
struct AnswerReader {
  TerminalAnswers answers;
  bool attributes_due = false;
  int sizes_due = 0;
  bool graphics_due = false;
  char held[MaxAnswer] = {};  // the start of what may be an answer
  std::size_t held_size = 0;
  long long held_since = 0;
  long long held_last = 0;           // when the last byte held came
  bool dropping = false;             // inside an answer too long to be one, until its final byte
  unsigned char keys[MaxKeys] = {};  // a ring
  std::size_t key_start = 0, key_count = 0;
};
AnswerReader Reader;

void AddKey(unsigned char key) {
  if (Reader.key_count == MaxKeys) {
    Reader.key_start = (Reader.key_start + 1) % MaxKeys;
    --Reader.key_count;
  }
  Reader.keys[(Reader.key_start + Reader.key_count) % MaxKeys] = key;
  ++Reader.key_count;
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
  ++Reader.answers.count;
  long long n[16] = {};
  const int count = Numbers(bytes, size, n, 16);
  if (bytes[size - 1] == 'c') {
    Reader.answers.sixel = 0;
    for (int i = 0; i < count && i < 16; ++i)
      if (n[i] == 4) Reader.answers.sixel = 1;
    // Asked last and answered by every terminal, in order: a question asked
    // before it and not answered by now never will be.
    Reader.attributes_due = false;
    Reader.sizes_due = 0;
    Reader.graphics_due = false;
    return;
  }
  if (bytes[size - 1] == 'S') {  // the graphics size: ? 2 ; status ; width ; height
    Reader.graphics_due = false;
    if (count < 4 || n[0] != 2 || n[1] != 0 || n[2] <= 0 || n[3] <= 0) return;
    Reader.answers.graphics_width = static_cast<int>(std::min<long long>(n[2], 65535));
    Reader.answers.graphics_height = static_cast<int>(std::min<long long>(n[3], 65535));
    return;
  }
  if (count < 3 || (n[0] != 4 && n[0] != 6)) return;
  // No screen is this large: such an answer is damaged, and its numbers,
  // multiplied by a terminal's columns and rows, would overflow.
  constexpr long long MostPixels = 65535;
  if (n[1] > MostPixels || n[2] > MostPixels) return;
  const int height = static_cast<int>(n[1]), width = static_cast<int>(n[2]);
  if (n[0] == 4) {
    Reader.answers.area_width = width;
    Reader.answers.area_height = height;
  } else {
    Reader.answers.cell_width = width;
    Reader.answers.cell_height = height;
  }
  if (Reader.sizes_due > 0) --Reader.sizes_due;
}

// Classifies what is held: answers out, keys on, the start of an answer
// kept, an answer too long to be one dropped.
void Scan() {
  std::size_t start = 0;
  while (start < Reader.held_size) {
    if (Reader.dropping) {
      Reader.dropping = Parameter(Reader.held[start++]);
      continue;
    }
    if (Reader.held[start] != '\x1b') {
      AddKey(static_cast<unsigned char>(Reader.held[start++]));
      continue;
    }
    std::size_t end = start + 1;
    Match m = Partial, before = Partial;
    for (; end <= Reader.held_size; ++end) {
      before = m;
      m = MatchAnswer(Reader.held + start, end - start);
      if (m != Partial && m != Answering) break;
    }
    if (m == Partial || m == Answering) break;  // wait for the rest
    if (m == Complete) {
      TakeAnswer(Reader.held + start, end - start);
      start = end;
    } else if (m == TooLong) {
      start = end;
      Reader.dropping = true;
    } else if (before == Answering && Final(Reader.held[end - 1]) && Reader.held[start + 2] == '?') {
      start = end;  // a report no key sends (ESC [ ? ...) and no answer asked for: dropped
    } else if (before == Answering && !Final(Reader.held[end - 1])) {
      start = end - 1;  // an answer's start broken off: dropped; what broke it is looked at anew
    } else {
      AddKey(0x1b);  // ESC and what follows are keys
      ++start;
    }
  }
  std::memmove(Reader.held, Reader.held + start, Reader.held_size - start);
  Reader.held_size -= start;
}

// Whether what is held is the start of an answer (held longer, never keys).
bool HoldingAnswer() { return Reader.held_size > 0 && MatchAnswer(Reader.held, Reader.held_size) == Answering; }

// Whether `c` can come next in the answer whose start is held.
bool Continues(char c) {
  if (Parameter(c)) return true;
  return Reader.held[2] == '?' ? c == 'c' || c == 'S' : c == 't';
}

}  // namespace

const TerminalAnswers& TerminalAnswersSoFar() { return Reader.answers; }

void ExpectTerminalAnswers(bool device_attributes, int sizes, bool graphics) {
  Reader.attributes_due = Reader.attributes_due || device_attributes;
  Reader.sizes_due += sizes;
  Reader.graphics_due = Reader.graphics_due || graphics;
}

bool TerminalAnswersDue() { return Reader.attributes_due || Reader.sizes_due > 0 || Reader.graphics_due; }

bool TerminalInputReading() { return TerminalAnswersDue() || Reader.held_size > 0 || Reader.dropping; }

void FeedTerminalInput(const char* bytes, std::size_t size, long long now_ms) {
  // A byte that comes a while after an answer's start and cannot continue
  // it was typed: the start is an answer never finished, dropped.
  if (size > 0 && HoldingAnswer() && now_ms - Reader.held_last >= TerminalHoldMs && !Continues(bytes[0]))
    Reader.held_size = 0;
  if (size > 0) Reader.held_last = now_ms;
  while (size > 0) {
    const std::size_t room = sizeof Reader.held - Reader.held_size;
    const std::size_t n = size < room ? size : room;
    if (Reader.held_size == 0) Reader.held_since = now_ms;
    std::memcpy(Reader.held + Reader.held_size, bytes, n);
    Reader.held_size += n;
    bytes += n;
    size -= n;
    const std::size_t before = Reader.held_size;
    Scan();
    if (Reader.held_size > 0 && Reader.held_size != before) Reader.held_since = now_ms;  // a new start is held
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
  if (Reader.held_size == 0) return -1;
  const long long left = Reader.held_since + (HoldingAnswer() ? TerminalAnswerHoldMs : TerminalHoldMs) - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

void ReleaseTerminalHold(long long now_ms) {
  if (Reader.held_size == 0 || TerminalHoldLeftMs(now_ms) > 0) return;
  if (HoldingAnswer()) {  // an answer never finished: no keys in it
    Reader.held_size = 0;
    return;
  }
  // Nothing completed it in time: a key (Escape), then the rest rescanned.
  AddKey(static_cast<unsigned char>(Reader.held[0]));
  std::memmove(Reader.held, Reader.held + 1, Reader.held_size - 1);
  --Reader.held_size;
  Scan();
  if (Reader.held_size > 0) Reader.held_since = now_ms;
}

bool TerminalKeyWaiting() { return Reader.key_count > 0; }

int TakeTerminalKey() {
  if (Reader.key_count == 0) return -1;
  const int key = Reader.keys[Reader.key_start];
  Reader.key_start = (Reader.key_start + 1) % MaxKeys;
  --Reader.key_count;
  return key;
}

long long TerminalNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ResetTerminalInput() {
  Reader.answers = TerminalAnswers{};
  Reader.attributes_due = false;
  Reader.sizes_due = 0;
  Reader.graphics_due = false;
  Reader.held_size = 0;
  Reader.dropping = false;
  Reader.key_start = Reader.key_count = 0;
}

}  // namespace platform
