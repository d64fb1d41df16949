#pragma once
// The field file: the header line "S,S" with the grid-size value S twice, N * N body lines
// "re,im" of single-precision numbers in column-major grid order (line 1 + i N + j holds
// point (i, j)), and a trailer line of eleven numbers, every line ended by CR LF. The
// header and trailer items are double items, the body items single items, as
// common/numtext.h writes them; either zero is written as 0.

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/numtext.h"
#include "fieldmap/runinputs.h"
#include "fieldmap/singletext.h"

namespace tavora::fieldmap {

// Bounds of the texts: the writer's buffers hold kNumberItemMax per item; the items
// themselves are shorter. A single item has at most 7 significant digits, a sign, a point
// and an exponent of "E-45" form; a double item at most 15 digits, a sign, a point and
// "E+308".
inline constexpr std::size_t kBodyLineMax = 2 * static_cast<std::size_t>(kNumberItemMax) + 3;
inline constexpr std::size_t kEndLineMax = 11 * (static_cast<std::size_t>(kNumberItemMax) + 1) + 2;
inline constexpr std::size_t kSingleItemChars = 13;
inline constexpr std::size_t kDoubleItemChars = 22;
inline constexpr std::size_t kZeroLineChars = 5;  // "0,0" CR LF
inline constexpr std::size_t kTrailerItems = 11;
// The second item of a body line starts at most kSingleItemChars + 1 in; its scratch must
// stay inside the line's buffer.
static_assert(kSingleItemChars + 1 + kFastItemReach <= kBodyLineMax);

// out must hold kEndLineMax characters; each returns one past the last written.
char* WriteHeaderLine(char* out, double screenSize);
// Items 7, 10 and 11 carry no quantity: 0 keeps the eleven places.
char* WriteTrailerLine(char* out, const FieldRunInputs& in);

// The body line of a point whose grid value is g, written with the phase factor (a, b) as
// the pair (g a, g b), each product rounded to single precision. out must hold
// kBodyLineMax characters.
inline char* WriteBodyLine(char* out, float g, double a, double b) {
  if (g == 0.0f) {
    // Both products are zeros, which are written as 0 whatever their sign.
    std::memcpy(out, "0,0\r\n", kZeroLineChars);
    return out + kZeroLineChars;
  }
  const double value = g;
  out = WriteSingleFast(out, static_cast<float>(value * a));
  *out++ = ',';
  out = WriteSingleFast(out, static_cast<float>(value * b));
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

// The same line, and in pair the two numbers its text reads back as (ReadBodyLine's).
inline char* WriteBodyLine(char* out, float g, double a, double b, float pair[2]) {
  if (g == 0.0f) {
    std::memcpy(out, "0,0\r\n", kZeroLineChars);
    pair[0] = pair[1] = 0.0f;
    return out + kZeroLineChars;
  }
  const double value = g;
  out = WriteSingleFast(out, static_cast<float>(value * a), pair[0]);
  *out++ = ',';
  out = WriteSingleFast(out, static_cast<float>(value * b), pair[1]);
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

// Those two numbers alone, without the line.
inline void ReadBackBodyPair(float g, double a, double b, float pair[2]) {
  if (g == 0.0f) {
    pair[0] = pair[1] = 0.0f;
    return;
  }
  const double value = g;
  pair[0] = SingleReadsAs(static_cast<float>(value * a));
  pair[1] = SingleReadsAs(static_cast<float>(value * b));
}

// The body line at p as its two numbers; returns the start of the next line, or null when
// the text at p is not a body line. The items are the shortest forms of 7 significant
// digits, so this correctly rounded reading is what any reader of the file gets.
const char* ReadBodyLine(const char* p, const char* end, float pair[2]);

// Whole body lines of this writer's text back as numbers, two per line.
void ReadBackBodyLines(const char* text, std::size_t size, float* values);

// A field file as numbers.
struct FieldFileContents {
  double header[2] = {0, 0};    // the grid-size value, twice
  int n = 0;                    // N: the body has N * N lines
  std::vector<float> values;    // 2 N^2: the real and imaginary part of each body line, in order
  std::vector<double> trailer;  // the eleven items of the last line

  float Re(int i, int j) const { return values[2 * Point(i, j)]; }
  float Im(int i, int j) const { return values[2 * Point(i, j) + 1]; }

 private:
  std::size_t Point(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
  }
};

// Parses a whole field file; nothing when the text is not one, with the reason in *error.
std::optional<FieldFileContents> ReadFieldFile(std::string_view text, std::string* error = nullptr);

}  // namespace tavora::fieldmap
