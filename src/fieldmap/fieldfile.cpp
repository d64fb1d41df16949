/*
 * Writes the first and last lines of a field file and turns field-file text back into numbers.
 * Both line writers share one helper that joins doubles with commas. Reading goes through one
 * strict item parser, used by the line-by-line body reader and by the whole-file parser, which
 * splits the text at CR LF before it looks at any number.
 */
#include "fieldmap/fieldfile.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace tavora::fieldmap {
namespace {

char* WriteLineOfDoubles(char* out, std::initializer_list<double> values) {
  bool first = true;
  for (double v : values) {
    if (!first) *out++ = ',';
    first = false;
    out = WriteDoubleItem(out, v);
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

// The comma-separated numbers of one line (without its CR LF), exactly `count` of them.
template <class T>
bool ReadItems(std::string_view line, T* out, std::size_t count) {
  // The count is exact in both directions: a missing item fails at the comma test, and anything
  // left after the last item fails the final comparison. On failure, out may already hold the
  // earlier items.
  const char* p = line.data();
  const char* end = p + line.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) {
      if (p == end || *p != ',') return false;
      ++p;
    }
    const std::from_chars_result r = std::from_chars(p, end, out[k]);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
  }
  return p == end;
}

std::optional<FieldFileContents> NotAFieldFile(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
  return std::nullopt;
}

}  // namespace

char* WriteHeaderLine(char* out, double screenSize) { return WriteLineOfDoubles(out, {screenSize, screenSize}); }

char* WriteTrailerLine(char* out, const FieldRunInputs& in) {
  return WriteLineOfDoubles(
      out, {in.m, in.n, in.radius, in.centerX, in.centerY, in.u, 0.0, in.frequencyGHz, in.diameterMm, 0.0, 0.0});
}

const char* ReadBodyLine(const char* p, const char* end, float pair[2]) {
  const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
  if (cr == nullptr) return nullptr;
  const char* lineEnd = static_cast<const char*>(cr);
  // The end is tested first, so a CR as the last character is refused without reading past the
  // text.
  if (lineEnd + 1 == end || lineEnd[1] != '\n') return nullptr;
  if (!ReadItems(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), pair, 2)) return nullptr;
  return lineEnd + 2;
}

// The text must consist of whole body lines, and values must have room for two floats per line.
void ReadBackBodyLines(const char* text, std::size_t size, float* values) {
  const char* p = text;
  const char* end = text + size;
  while (p < end) {
    p = ReadBodyLine(p, end, values);
    assert(p != nullptr);
    values += 2;
  }
}

std::optional<FieldFileContents> ReadFieldFile(std::string_view text, std::string* error) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  FieldFileContents file;
  // Empty text passes this test and is refused by the line count below.
  if (start != text.size()) return NotAFieldFile(error, "text after the last CR LF");
  if (lines.size() < 3) return NotAFieldFile(error, "fewer than three lines");
  const std::size_t body = lines.size() - 2;
  // Rounding the root only proposes N; the product decides. Five body lines give 2, and 4 is not
  // 5, so they are refused.
  const auto n = static_cast<std::size_t>(std::llround(std::sqrt(static_cast<double>(body))));
  if (n * n != body) return NotAFieldFile(error, std::to_string(body) + " body lines, not a square");
  file.n = static_cast<int>(n);
  if (!ReadItems(lines.front(), file.header, 2)) return NotAFieldFile(error, "line 1 is not two numbers");
  file.values.resize(2 * body);
  for (std::size_t k = 0; k < body; ++k) {
    if (!ReadItems(lines[1 + k], &file.values[2 * k], 2)) {
      return NotAFieldFile(error, "line " + std::to_string(k + 2) + " is not two numbers");
    }
  }
  file.trailer.resize(kTrailerItems);
  if (!ReadItems(lines.back(), file.trailer.data(), kTrailerItems)) {
    return NotAFieldFile(error, "the last line is not eleven numbers");
  }
  return file;
}

}  // namespace tavora::fieldmap
