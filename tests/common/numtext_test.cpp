/*
 * Checks the conversions between text and floating-point numbers against tables of exact expected
 * results. One reader takes what number it can from the start of a text, the other takes the whole
 * text or nothing, and the writers differ in digits kept and in sign position. The exact writer's
 * texts go back through the strict reader, so the two are held to each other. The last test
 * repeats a few conversions under a comma locale.
 */
#include "common/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <utility>

namespace tavora {
namespace {

TEST(LenientNumber, ReadsTheLongestLeadingNumber) {
  struct Case {
    const char* text;
    double expected;
  };
  // Spaces, tabs and newlines are skipped even inside a number, so "- 3" reads as -3. D marks an
  // exponent as E does, and an exponent without digits is dropped: "1e+" gives 1. Text without a
  // number gives 0, the same as a real zero.
  const Case cases[] = {
      // clang-format off
      {"", 0.0},          {" ", 0.0},          {"abc", 0.0},        {"1", 1.0},
      {"12", 12.0},       {" 1 2 ", 12.0},     {"1\t2\n3", 123.0},  {"-2.5", -2.5},
      {"+4", 4.0},        {".5", 0.5},         {"5.", 5.0},         {"1.5.3", 1.5},
      {"1e3", 1000.0},    {"1D3", 1000.0},     {"2.5E-1x", 0.25},   {"1e", 1.0},
      {"1e+", 1.0},       {"-", 0.0},          {".", 0.0},          {"01", 1.0},
      {"31.5abc", 31.5},  {"1,5", 1.0},        {"- 3", -3.0},       {"1.84118378134066", 1.84118378134066},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(LenientNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(LenientNumber, CarriageReturnIsNotIgnoredAndHugeMagnitudesSaturate) {
  // Unlike a newline, a carriage return ends the number, so the 2 is not joined on.
  EXPECT_EQ(LenientNumber("1\r2"), 1.0);
  EXPECT_EQ(LenientNumber("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LenientNumber("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(LenientNumber("1e-400"), 0.0);
}

TEST(StrictNumber, TakesTheWholeTextOrNothing) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // Spaces are accepted around the number but not within it, and an overflow such as 1e400 is
  // refused here instead of becoming infinity.
  const Case cases[] = {
      // clang-format off
      {"10", 10.0},   {" 10 ", 10.0},    {"  -2.5", -2.5},  {".5", 0.5},      {"+1e2", 100.0},
      {"\t5", std::nullopt}, {"5\t", std::nullopt},  // blanks are spaces only
      {"1D2", 100.0}, {"", std::nullopt}, {" ", std::nullopt}, {"1 0", std::nullopt}, {"1x", std::nullopt},
      {"1,5", std::nullopt}, {"e5", std::nullopt}, {".", std::nullopt}, {"1e400", std::nullopt}, {"--1", std::nullopt},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(StrictNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(NumberTexts, ShortSignedAndSingleForms) {
  struct Case {
    double v;
    const char* shortText;
    const char* signedText;
  };
  // The short form keeps 15 significant digits; the signed form puts a space where a minus would
  // stand. Negative zero loses its sign. Exponents begin at 1E+15 and below 0.0001.
  const Case cases[] = {
      {1.0, "1", " 1"},
      {1.5, "1.5", " 1.5"},
      {-2.0, "-2", "-2"},
      {0.0, "0", " 0"},
      {-0.0, "0", " 0"},
      {0.5, "0.5", " 0.5"},
      {1.84118378134066, "1.84118378134066", " 1.84118378134066"},
      {10.7114339707, "10.7114339707", " 10.7114339707"},
      {1.0 / 3.0, "0.333333333333333", " 0.3333333333333333"},  // Open's boxes hold the exact value
      {0.0001, "0.0001", " 0.0001"},
      {0.00001, "1E-05", " 1E-05"},
      {123456789012345.0, "123456789012345", " 123456789012345"},
      {1e15, "1E+15", " 1E+15"},
      {-1.25e-7, "-1.25E-07", "-1.25E-07"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortNumberText(c.v), c.shortText);
    EXPECT_EQ(SignedPositionText(c.v), c.signedText);
  }
  // The exact text: the short one whenever it reads back, else the digits that do.
  const std::pair<double, const char*> exact[] = {
      {1.84118378134066, "1.84118378134066"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {99.99434362404943, "99.99434362404943"},
      {1e-05, "1E-05"},
      {1.2345678901234566e-07, "1.2345678901234566E-07"},
  };
  // With 15 digits 0.1 + 0.2 would read "0.3", a different double, so 17 digits are needed.
  for (const auto& [v, text] : exact) {
    EXPECT_EQ(ExactNumberText(v), text);
    EXPECT_EQ(StrictNumber(text), v) << text;
  }
  // An empty value gives empty text, stored text keeps its leading space, and a number takes the
  // short form.
  EXPECT_EQ(ValueText(Value()), "");
  EXPECT_EQ(ValueText(Value(" 1.5")), " 1.5");
  EXPECT_EQ(ValueText(Value(2.0)), "2");
}

TEST(NumberTexts, SinglePrecisionForm) {
  struct Case {
    double v;
    const char* text;
  };
  // Seven significant digits: 34.1257910898 becomes 34.12579, and 1e7 already needs an exponent.
  const Case cases[] = {
      // clang-format off
      {34.1257910898, "34.12579"}, {62.75056, "62.75056"}, {0.0, "0"},        {-0.0, "0"},
      {1.0, "1"},                  {-1.174012, "-1.174012"}, {1234567.0, "1234567"}, {1e7, "1E+07"},
      {0.0001, "0.0001"},          {2.524203e-5, "2.524203E-05"}, {0.1, "0.1"},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(SingleNumberText(static_cast<float>(c.v)), c.text) << c.v;
}

TEST(NumberTexts, IndependentOfTheProcessLocale) {
  // scripts/setup.sh generates de_DE.UTF-8, whose decimal separator is a comma.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // Without a comma in force the checks below would pass without proving anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(LenientNumber("2.5"), 2.5);
  EXPECT_EQ(StrictNumber("2.5"), 2.5);
  EXPECT_EQ(LenientNumber("1e-400"), 0.0);
  EXPECT_EQ(ShortNumberText(2.5), "2.5");
  EXPECT_EQ(SingleNumberText(2.5f), "2.5");
  // The locale is shared by the whole process, so later tests would inherit the comma.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace tavora
