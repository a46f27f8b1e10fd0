// SPDX-License-Identifier: GPL-2.0-or-later
#include "utils/csv/real6_text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace gaincsv {

namespace {

// The nearest double to a well-formed decimal. Where the C++ library has no
// floating-point from_chars and to_chars (the browser build's), strtod and
// printf do the same, correctly rounded; the programs set no locale, so the
// point is ".".
enum class DoubleRead { Ok, OutOfRange, Bad };
DoubleRead ReadDouble(std::string_view s, double& value) {
#if defined(__cpp_lib_to_chars)
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  if (result.ec == std::errc::result_out_of_range) return DoubleRead::OutOfRange;
  return result.ec != std::errc() || result.ptr != s.data() + s.size() ? DoubleRead::Bad : DoubleRead::Ok;
#else
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return DoubleRead::Bad;
  return errno == ERANGE ? DoubleRead::OutOfRange : DoubleRead::Ok;
#endif
}

// `size` in scientific notation with `decimals` digits after the point.
std::string Scientific(double size, int decimals) {
  char buffer[64];
#if defined(__cpp_lib_to_chars)
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, size, std::chars_format::scientific, decimals);
  return std::string(buffer, static_cast<std::size_t>(result.ptr - buffer));
#else
  std::snprintf(buffer, sizeof buffer, "%.*e", decimals, size);
  return buffer;
#endif
}

// Converts between decimal text and the six-byte Real6. Parsing trims blanks, checks the grammar,
// converts through a double and applies the sign to the bytes at the end. Formatting tries ever
// more digits and parses each attempt with the same parser, so it returns the first text that
// gives back the same six bytes.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits]; no inf, nan or hex.
bool WellFormed(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) ++digits;
  }
  // Digits on both sides of the point are counted together: ".5" and "5." pass, "." and a lone
  // sign do not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

// Digits d1 d2 ... with value d1.d2... x 10^exponent, written plainly when the
// size is everyday, in exponent form otherwise.
std::string Layout(bool negative, std::string digits, int exponent) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const auto count = static_cast<int>(digits.size());
  std::string out;  // appended piece by piece: GCC 12 warns wrongly on "literal" + string at -O3
  if (negative) out.push_back('-');
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      // Digits "5" with exponent -3 get two zeros after the point: "0.005".
      out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    } else if (count <= exponent + 1) {
      // Digits "7" with exponent 1 are padded with one zero to "70".
      out.append(digits).append(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
      // Digits "725" with exponent 1 have two whole digits: "72.5".
      const auto whole = static_cast<std::size_t>(exponent + 1);
      out.append(digits, 0, whole).append(".").append(digits, whole);
    }
    return out;
  }
  out.append(digits, 0, 1);
  if (count > 1) out.append(".").append(digits, 1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return out.append(tail);
}

}  // namespace

NumberResult ParseReal6(std::string_view text, platform::Real6& out) {
  std::string_view s = TrimBlanks(text);
  if (!WellFormed(s)) return NumberBad;
  const bool negative = s.front() == '-';
  if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
  double value = 0;
  const DoubleRead read = ReadDouble(s, value);
  if (read == DoubleRead::OutOfRange) return NumberOutOfRange;
  if (read == DoubleRead::Bad) return NumberBad;
  platform::Real6 r{};
  if (!platform::DoubleToReal6(value, r)) return NumberOutOfRange;
  if (value != 0 && r[0] == 0) return NumberOutOfRange;  // below the smallest size
  if (negative && r[0] != 0) r[5] |= 0x80;
  out = r;
  return NumberOk;
}

std::string FormatReal6(const platform::Real6& r) {
  if (r[0] == 0) return "0";
  const double value = platform::Real6ToDouble(r);
  const double size = value < 0 ? -value : value;
  // 13 significant digits always suffice for 40 bits; 17 is the safe bound.
  for (int precision = 1; precision <= 17; ++precision) {
    const std::string sci = Scientific(size, precision - 1);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
      if (c != '.') digits.push_back(c);
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    const std::string text = Layout(value < 0, digits, exponent);
    platform::Real6 back{};
    if (ParseReal6(text, back) == NumberOk && back == r) return text;
  }
  return "0";  // not reached: 17 digits give back the double, hence the Real6
}

double DecimalValue(std::string_view text) {
  double value = 0;
  ReadDouble(TrimBlanks(text), value);
  return value;
}

}  // namespace gaincsv
