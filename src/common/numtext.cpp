#include "common/numtext.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace tavora {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Converts a well-formed decimal text ("-12.5e3": optional "-", digits with at most one
// point, optional exponent with "e") to the nearest double, independently of the locale.
double ConvertDecimal(const std::string& s) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc() && end == s.data() + s.size()) return value;
  // Out of range: let the C library in the "C" locale decide between an infinity and a
  // (possibly subnormal) tiny value.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(s.c_str(), nullptr, cLocale);
}

// Scans a decimal number at the start of [p, end) after the rules of the readers:
// optional sign, digits, at most one decimal point, optional exponent with E or D.
// Appends the normalised form to out and returns the characters used (0 when there is no
// mantissa digit). An exponent marker without digits is not part of the number.
size_t ScanDecimal(const char* p, const char* end, std::string& out) {
  const char* start = p;
  if (p < end && (*p == '+' || *p == '-')) {
    if (*p == '-') out.push_back('-');
    ++p;
  }
  bool digits = false;
  while (p < end && IsDigit(*p)) {
    out.push_back(*p++);
    digits = true;
  }
  if (p < end && *p == '.') {
    out.push_back('.');
    ++p;
    while (p < end && IsDigit(*p)) {
      out.push_back(*p++);
      digits = true;
    }
  }
  if (!digits) return 0;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
    const char* q = p + 1;
    std::string exponent = "e";
    if (q < end && (*q == '+' || *q == '-')) exponent.push_back(*q++);
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) exponent.push_back(*q++);
      out += exponent;
      p = q;
    }
  }
  return static_cast<size_t>(p - start);
}

// The blank a strictly read text may have at either end: the space, and nothing else (a tab
// is no blank there).
bool IsBlank(char c) { return c == ' '; }

// Writes v with the given number of significant digits in printf's %g form, with an
// upper-case exponent marker and a negative zero written as 0.
char* WriteGeneral(char* out, double v, int digits) {
  if (v == 0.0) {
    *out = '0';
    return out + 1;
  }
  const auto result = std::to_chars(out, out + kNumberItemMax, v, std::chars_format::general, digits);
  for (char* p = out; p < result.ptr; ++p) {
    if (*p == 'e') *p = 'E';
  }
  return result.ptr;
}

}  // namespace

double LenientNumber(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') compact.push_back(c);
  }
  std::string normalised;
  if (ScanDecimal(compact.data(), compact.data() + compact.size(), normalised) == 0) return 0.0;
  return ConvertDecimal(normalised);
}

std::optional<double> StrictNumber(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  const std::string_view body = text.substr(first, last - first);
  std::string normalised;
  if (body.empty() || ScanDecimal(body.data(), body.data() + body.size(), normalised) != body.size()) {
    return std::nullopt;
  }
  const double value = ConvertDecimal(normalised);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

char* WriteDoubleItem(char* out, double v) { return WriteGeneral(out, v, 15); }

char* WriteSingleItem(char* out, float v) { return WriteGeneral(out, static_cast<double>(v), 7); }

std::string ShortNumberText(double v) {
  char buffer[kNumberItemMax];
  return std::string(buffer, WriteDoubleItem(buffer, v));
}

std::string ShortestText(double v) {
  char buffer[kNumberItemMax];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string ExactNumberText(double v) {
  std::string text = ShortNumberText(v);
  if (StrictNumber(text) == v || !std::isfinite(v)) return text;
  char buffer[kNumberItemMax];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  // The exponent as the short text writes it, E for e.
  std::replace(buffer, r.ptr, 'e', 'E');
  return std::string(buffer, r.ptr);
}

std::string ValueText(const Value& v) {
  if (v.IsText()) return v.Text();
  if (v.IsUnset()) return std::string();
  return ShortNumberText(v.Number());
}

std::string SignedPositionText(double v) {
  std::string text = ExactNumberText(v);
  if (text[0] != '-') text.insert(text.begin(), ' ');
  return text;
}

std::string SingleNumberText(float v) {
  char buffer[kNumberItemMax];
  return std::string(buffer, WriteSingleItem(buffer, v));
}

std::string FixedText(double v, int decimals) {
  char buffer[400];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("?");
}

std::string GeneralText(double v, int significantDigits) {
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, significantDigits);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("?");
}

}  // namespace tavora
