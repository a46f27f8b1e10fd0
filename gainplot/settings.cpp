#include "gainplot/settings.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/runtime/dosfile.h"
#include "platform/runtime/real6.h"

namespace gainplot {

using platform::dos::PendingFileError;
namespace dos = platform::dos;

PlotterSettingsRecord PlotterSettings{};

namespace {

constexpr std::size_t IntegerDigits = 32;  // bytes of a token that are converted
constexpr std::size_t RealDigits = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A line ends at CR (with an LF right after it) or at an LF alone.
void SkipLine(dos::TextFile& file) {
  if (PendingFileError) return;
  const int end = dos::SkipWhile(file, [](std::uint8_t b) { return b != 13 && b != 10; });
  if (end < 0) return;
  dos::SkipByte(file);
  if (end == 13 && dos::PeekByte(file) == 10) dos::SkipByte(file);
}

// The whole token is consumed; only its first `limit` bytes are kept.
std::string ReadToken(dos::TextFile& file, std::size_t limit) {
  int b = dos::SkipWhile(file, [](std::uint8_t c) { return c <= 32; });
  std::string token;
  while (b > 32 && token.size() < limit) {
    token.push_back(static_cast<char>(b));
    dos::SkipByte(file);
    b = dos::PeekByte(file);
  }
  if (b > 32) dos::SkipWhile(file, [](std::uint8_t c) { return c > 32; });
  return token;
}

void NoteReadError(const dos::TextFile& file) {
  if (file.error) PendingFileError = static_cast<std::uint16_t>(file.error);
}

std::int16_t ReadInteger(dos::TextFile& file) {
  if (PendingFileError) return 0;
  const std::string token = ReadToken(file, IntegerDigits);
  NoteReadError(file);
  if (PendingFileError || token.empty()) return 0;
  std::int32_t value = 0;
  if (!ConvertIntegerToken(token.data(), token.size(), value)) {
    PendingFileError = dos::DosInvalidNumber;
    return 0;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

double ReadReal(dos::TextFile& file) {
  if (PendingFileError) return 0;
  const std::string token = ReadToken(file, RealDigits);
  NoteReadError(file);
  if (PendingFileError || token.empty()) return 0;
  double value = 0;
  if (!ConvertRealToken(token.data(), token.size(), value)) {
    PendingFileError = dos::DosInvalidNumber;
    return 0;
  }
  return value;
}

}  // namespace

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
      if (magnitude > 0xFFFFFFFFu) return false;
    }
  } else {
    if (i == length) return false;
    for (; i < length; ++i) {
      if (!IsDigit(token[i])) return false;
      magnitude = magnitude * 10 + static_cast<unsigned>(token[i] - '0');
      if (magnitude > 0x7FFFFFFFu) return false;
    }
  }
  auto bits = static_cast<std::uint32_t>(magnitude);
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
      if (exponent > 63) return false;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != length) return false;
  const int scale = exponent - after_point;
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
  value = (negative && parsed != 0) ? -parsed : parsed;
  return true;
}

void ReadSettings() {
  dos::TextFile file;
  const int opened = dos::OpenText(file, "gbw.cfg");
  if (opened) PendingFileError = static_cast<std::uint16_t>(opened);
  SkipLine(file);
  PlotterSettings.DriverNumber = ReadInteger(file);
  SkipLine(file);
  PlotterSettings.BaseWeight = ReadReal(file);
  SkipLine(file);
  PlotterSettings.DayCount = ReadInteger(file);
  SkipLine(file);
  if (dos::CloseText(file)) PendingFileError = dos::DosFileNotOpen;
}

}  // namespace gainplot
