// SPDX-License-Identifier: GPL-2.0-or-later
#include "diary/diary_format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/runtime/dosfile.h"

namespace diary {

namespace dos = platform::dos;

namespace {

// Turns the settings text into values and back, and stores weights in the diary's file image.
// ParseSettings and ReadSettingsFile put a memory text or a DOS text file behind one
// SettingsParser, which reads the values in a fixed line order and hands each token to
// ConvertIntegerToken or ConvertRealToken. A pending error code runs through the whole reading:
// once set, later reads consume nothing and give 0. FormatSettings writes the same line order that
// the parser expects.
constexpr std::size_t IntegerDigits = 32;  // bytes of a token that are converted
constexpr std::size_t RealDigits = 64;
constexpr std::uint8_t CarriageReturn = 13, LineFeed = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The settings' bytes in memory, read as a dos::TextFile is: PeekByte,
// SkipByte and SkipWhile behave alike, so one parser serves both.
struct MemoryText {
  std::string_view data;  // up to the first Ctrl-Z
  std::size_t at = 0;
};

// The cast keeps bytes from 128 up positive, so -1 can stand for the end of the text alone.
int PeekByte(const MemoryText& text) {
  return text.at < text.data.size() ? static_cast<std::uint8_t>(text.data[text.at]) : -1;
}
void SkipByte(MemoryText& text) {
  if (text.at < text.data.size()) ++text.at;
}
// Stops in front of the first byte that keep refuses and returns it unconsumed, or -1 at the end.
template <typename Keep>
int SkipWhile(MemoryText& text, Keep keep) {
  while (text.at < text.data.size() && keep(static_cast<std::uint8_t>(text.data[text.at]))) ++text.at;
  return PeekByte(text);
}
int ReadErrorOf(const MemoryText&) { return 0; }
int ReadErrorOf(const dos::TextFile& text) { return text.error; }

// The reads of the settings over either source. A pending code makes every
// read do nothing, as the program's run time does.
template <typename Text>
struct SettingsParser {
  // The parser is built as an aggregate, {text, pending, reading}, so the order in which these
  // members are declared must stay as it is.
  Text& text;
  std::uint16_t pending;

  // A line ends at CR (with an LF right after it) or at an LF alone.
  void SkipLine() {
    if (pending) return;
    const int end = SkipWhile(text, [](std::uint8_t b) { return b != CarriageReturn && b != LineFeed; });
    if (end < 0) return;
    SkipByte(text);
    if (end == CarriageReturn && PeekByte(text) == LineFeed) SkipByte(text);
  }

  // The whole token is consumed; only its first `limit` bytes are kept.
  std::string ReadToken(std::size_t limit) {
    // CR and LF count as blanks here, so an empty line where a value is due is passed over and the
    // token comes from a later line.
    int b = SkipWhile(text, [](std::uint8_t c) { return c <= 32; });
    std::string token;
    while (b > 32 && token.size() < limit) {
      token.push_back(static_cast<char>(b));
      SkipByte(text);
      b = PeekByte(text);
    }
    if (b > 32) SkipWhile(text, [](std::uint8_t c) { return c > 32; });
    if (const int error = ReadErrorOf(text)) pending = static_cast<std::uint16_t>(error);
    return token;
  }

  SettingsReading& reading;
  int value_number = 0;  // 1 to 3: the value being read

  template <typename Value>
  Value ReadNumber(std::size_t limit, bool (*convert)(const char*, std::size_t, Value&)) {
    // Counted even when a code is pending, so the number always matches the value's place in the
    // settings.
    ++value_number;
    if (pending) return 0;
    const std::string token = ReadToken(limit);
    reading.tokens[value_number - 1] = token;
    // No token before the end of the text is not an error: the value is 0 and nothing becomes
    // pending.
    if (pending || token.empty()) return 0;
    Value value = 0;
    if (!convert(token.data(), token.size(), value)) {
      // From here on the remaining values read as 0; invalid_value tells which token was at fault.
      pending = dos::DosInvalidNumber;
      reading.invalid_value = value_number;
      return 0;
    }
    return value;
  }

  // A 16-bit setting takes the low 16 bits of the 32-bit value.
  std::int16_t ReadInteger() {
    // 40000 becomes -25536 and 65537 becomes 1, without an error.
    const std::int32_t value = ReadNumber<std::int32_t>(IntegerDigits, ConvertIntegerToken);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }

  double ReadReal() { return ReadNumber<double>(RealDigits, ConvertRealToken); }

  SettingsReading Read() {
    SkipLine();  // line 1, whatever it holds
    reading.values.DriverNumber = ReadInteger();
    SkipLine();
    reading.values.BaseWeight = ReadReal();
    SkipLine();
    reading.values.DayCount = ReadInteger();
    SkipLine();
    reading.pending = pending;
    return reading;
  }
};

}  // namespace

SettingsReading ParseSettings(std::string_view text, std::uint16_t pending) {
  // Without an end mark find gives npos, and substr then keeps the whole text.
  MemoryText memory{text.substr(0, text.find(static_cast<char>(dos::EndOfTextData)))};
  SettingsReading reading;
  return SettingsParser<MemoryText>{memory, pending, reading}.Read();
}

SettingsReading ReadSettingsFile(std::string_view name, std::uint16_t pending) {
  dos::TextFile file;
  // After a failed open the parser still runs, but the pending code keeps it from touching the
  // file.
  if (const int opened = dos::OpenText(file, name)) pending = static_cast<std::uint16_t>(opened);
  SettingsReading reading;
  SettingsParser<dos::TextFile>{file, pending, reading}.Read();
  // A close that fails replaces any code collected before it, a conversion error included.
  if (dos::CloseText(file)) reading.pending = dos::DosFileNotOpen;
  return reading;
}

// The weight is written as the caller formatted it, with no check. The first line is a title that
// the parser skips unread.
std::string FormatSettings(std::int16_t driver, std::string_view base_weight, int day_count) {
  std::string text = "Gain by week settings\r\n";
  text.append(std::to_string(driver)).append("\r\n");
  text.append(base_weight).append("\r\n");
  text.append(std::to_string(day_count)).append("\r\n");
  return text;
}

// Takes an optional sign, then decimal digits, or "$" and hex digits. On failure value is left at
// 0.
bool ConvertIntegerToken(const char* token, std::size_t length, std::int32_t& value) {
  value = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::uint64_t magnitude = 0;
  if (i < length && token[i] == '$') {
    if (++i == length) return false;
    for (; i < length; ++i) {
      const int digit = HexValue(token[i]);
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<unsigned>(digit);
      // Tested after each digit, so the 64-bit magnitude cannot overflow however long the token
      // is.
      if (magnitude > 0xFFFFFFFFu) return false;
    }
  } else {
    if (i == length) return false;
    for (; i < length; ++i) {
      if (!IsDigit(token[i])) return false;
      magnitude = magnitude * 10 + static_cast<unsigned>(token[i] - '0');
      // The limit is the same for both signs: -2147483648 is refused in decimal, while $80000000
      // gives that value.
      if (magnitude > 0x7FFFFFFFu) return false;
    }
  }
  auto bits = static_cast<std::uint32_t>(magnitude);
  // Negated as unsigned, where wrapping is defined: -5 becomes FFFFFFFBh, and -$FFFFFFFF becomes
  // 1.
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

bool ConvertRealToken(const char* token, std::size_t length, double& value) {
  value = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::string digits;
  int after_point = 0;
  bool point = false;
  // The point is left out of the digits and only counted, so "80.5" becomes digits 805 with
  // after_point 1. Both ".5" and "5." pass; a lone "." fails below for want of a digit.
  for (; i < length && (IsDigit(token[i]) || token[i] == '.'); ++i) {
    if (token[i] == '.') {
      if (point) return false;
      point = true;
    } else {
      digits.push_back(token[i]);
      if (point) ++after_point;
    }
  }
  if (digits.empty()) return false;
  int exponent = 0;
  if (i < length && (token[i] == 'E' || token[i] == 'e')) {
    ++i;
    bool exp_negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) exp_negative = token[i++] == '-';
    if (i == length) return false;
    for (; i < length; ++i) {
      if (!IsDigit(token[i])) return false;
      exponent = exponent * 10 + (token[i] - '0');
      // Tested inside the loop, so a long exponent cannot overflow the int.
      if (exponent > 63) return false;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != length) return false;
  const int scale = exponent - after_point;
  // "1.25E3" has scale 3 - 2 = 1 and is converted as 125e1. The bound is on the scale, not the
  // value: "1E39" stops here, while "10E38" goes on to RoundToReal6.
  if (scale < -74 || scale > 38) return false;
  const std::string text = digits + "e" + std::to_string(scale);
  double parsed = 0;
#if defined(__cpp_lib_to_chars)
  const bool out_of_range =
      std::from_chars(text.data(), text.data() + text.size(), parsed).ec == std::errc::result_out_of_range;
#else
  // A C++ library without floating-point from_chars (the browser build's):
  // strtod reads digits and an exponent alike in every locale.
  errno = 0;
  parsed = std::strtod(text.c_str(), nullptr);
  const bool out_of_range = errno == ERANGE;
#endif
  if (out_of_range) {
    if (scale > 0) return false;
    parsed = 0;  // below every double, so below Real6 too
  }
  if (!platform::RoundToReal6(parsed, parsed)) return false;
  // A negative zero is never returned: "-0" gives plain 0.
  value = (negative && parsed != 0) ? -parsed : parsed;
  return true;
}

void PutWeight(std::span<std::uint8_t> file, int day, const platform::Real6& weight) {
  // Nothing checks the range: the span must already reach WeightSize bytes past the day's record
  // offset.
  std::copy(weight.begin(), weight.end(), file.subspan(RecordOffset(day), WeightSize).begin());
}

bool WeightChanges(const platform::Real6& now, const platform::Real6& weight) {
  // A Real6 whose first byte, the exponent, is 0 is zero whatever its other bytes hold, so two
  // zeros with different bytes are no change.
  return !(weight[0] == 0 && now[0] == 0) && now != weight;
}

}  // namespace diary
