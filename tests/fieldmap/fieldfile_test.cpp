/*
 * Checks the text form of a field file in both directions. Grid values and two phase factors are
 * turned into body lines, a complete text is assembled as header, body and trailer and then parsed
 * again, and malformed texts must be refused with an exact reason. The whole-file reader and the
 * body-only reader must agree bit for bit on the same bytes.
 */
#include "fieldmap/fieldfile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tavora::fieldmap {
namespace {

std::string BodyLine(float g, double a, double b) {
  // The writer returns the length it wrote, and the string takes just that many characters, so the
  // buffer needs no terminating NUL.
  char line[kBodyLineMax];
  return std::string(line, WriteBodyLine(line, g, a, b));
}

// A zero grid value is "0,0" whatever the phase and the sign of zero; any other value is the
// two rounded products.
TEST(FieldFile, BodyLines) {
  struct Case {
    float g;
    double a, b;
    const char* line;
  };
  // In the fourth row -1 times 0.0 is a negative zero, which must still print as 0 without a sign.
  const Case cases[] = {
      {0.0f, 0.8, 0.6, "0,0\r\n"},
      {-0.0f, -0.6, 0.8, "0,0\r\n"},
      {1.5f, 0.8, 0.6, "1.2,0.9\r\n"},
      {-1.0f, 1.0, 0.0, "-1,0\r\n"},
      {2.5e-7f, -0.6, 0.8, "-1.5E-07,2E-07\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyLine(c.g, c.a, c.b), c.line) << c.g;
}

// The writer's lines read back as the numbers they state.
TEST(FieldFile, ReadsBackWhatItWrites) {
  FieldRunInputs in;
  in.m = 1;
  in.n = 2;
  in.radius = 0.5;
  in.centerX = in.centerY = 0.5;
  in.u = 1.84118378134066;
  in.frequencyGHz = 10;
  in.diameterMm = 30;
  // Zero, a small negative, a value just under the largest float and the smallest subnormal. The
  // last stays nonzero after either factor, because both products round back to a subnormal.
  const float grid[4] = {0.0f, -2.5e-7f, 3.402823e38f, 1.0e-45f};
  std::string text;
  char line[kEndLineMax];
  text.append(line, WriteHeaderLine(line, 2.4));
  for (float g : grid) text += BodyLine(g, 0.8, -0.6);
  text.append(line, WriteTrailerLine(line, in));

  const std::optional<FieldFileContents> file = ReadFieldFile(text);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->n, 2);
  EXPECT_EQ(file->header[0], 2.4);
  EXPECT_EQ(file->header[1], 2.4);
  EXPECT_EQ(file->trailer, (std::vector<double>{1, 2, 0.5, 0.5, 0.5, 1.84118378134066, 0, 10, 30, 0, 0}));
  ASSERT_EQ(file->values.size(), 8u);
  for (int k = 0; k < 4; ++k) {
    // Rows of the text run with j fastest: k = 2 is point (1, 0).
    const int i = k / 2, j = k % 2;
    const double g = grid[k];
    const float re = g == 0.0 ? 0.0f : std::strtof(SingleNumberText(static_cast<float>(g * 0.8)).c_str(), nullptr);
    // Zero is handled apart because 0 * -0.6 is -0.0, whose sign bit would fail the bitwise
    // comparison with the 0 in the file.
    const float im = g == 0.0 ? 0.0f : std::strtof(SingleNumberText(static_cast<float>(g * -0.6)).c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(file->Re(i, j)), std::bit_cast<std::uint32_t>(re)) << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(file->Im(i, j)), std::bit_cast<std::uint32_t>(im)) << k;
  }

  // The read-back of body lines alone gives the same numbers.
  const std::size_t bodyStart = text.find("\r\n") + 2;
  // The search starts before the trailer's own CR LF, so it finds the one that ends the last body
  // line; adding 2 keeps that ending in the range.
  const std::size_t bodyEnd = text.rfind("\r\n", text.size() - 3) + 2;
  float values[8];
  ReadBackBodyLines(text.data() + bodyStart, bodyEnd - bodyStart, values);
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(values[k]), std::bit_cast<std::uint32_t>(file->values[k])) << k;
  }
}

// A text that is not a field file gives no contents and says why.
TEST(FieldFile, RefusesWhatIsNotAFieldFile) {
  const std::string trailer = "1,1,2,2,2,1.8,0,10,30,0,0\r\n";
  const std::string body = "1,2\r\n0,0\r\n-1,3E-05\r\n0,0\r\n";
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"2,2\r\n" + body + "1,1,2,2,2,1.8,0,10,30,0,0", "text after the last CR LF"},
      {"2,2\r\n" + trailer, "fewer than three lines"},
      {"2,2\r\n1,2\r\n0,0\r\n" + trailer, "2 body lines, not a square"},
      {"2\r\n" + body + trailer, "line 1 is not two numbers"},
      {"2,2\r\n1,2\r\n0,0,0\r\n-1,3E-05\r\n0,0\r\n" + trailer, "line 3 is not two numbers"},
      {"2,2\r\n1,2\r\n0, 0\r\n-1,3E-05\r\n0,0\r\n" + trailer, "line 3 is not two numbers"},
      // A bare LF ends no line: two lines run together.
      {"2,2\r\n1,2\r\n0,0\n-1,3E-05\r\n0,0\r\n" + trailer, "3 body lines, not a square"},
      {"2,2\r\n" + body + "1,1,2,2,2,1.8,0,10,30,0\r\n", "the last line is not eleven numbers"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(ReadFieldFile(c.text, &reason).has_value()) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
  // The same pieces unaltered are accepted, so each refusal above comes from its own change.
  std::string reason;
  const std::optional<FieldFileContents> file = ReadFieldFile("2,2\r\n" + body + trailer, &reason);
  ASSERT_TRUE(file.has_value()) << reason;
  EXPECT_EQ(file->Im(1, 0), 3e-05f);
}

}  // namespace
}  // namespace tavora::fieldmap
