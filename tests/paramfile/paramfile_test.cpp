#include "paramfile/paramfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavora {

// Readable failure messages: the kind and the content of a Value.
void PrintTo(const Value& v, std::ostream* os) {
  if (v.IsUnset())
    *os << "unset";
  else if (v.IsNumber())
    *os << "number " << ::testing::PrintToString(v.Number());
  else
    *os << "text " << ::testing::PrintToString(v.Text());
}

namespace {

using Items = std::array<Value, kItemCount>;
using ::testing::HasSubstr;

// TE11 with the table's eigenvalue on a 64 x 64 grid, the waveguide filling the grid.
const Items kExample = {"Test", "OTE", 1.0, 1.0, "1.84118378134066", 31.5, 20.0, 10.0, 64.0, 31.5, 31.5, 0.0, 0.0};
const std::string kExampleLine = "\"Test\",\"OTE\",1,1,\"1.84118378134066\",31.5,20,10,64,31.5,31.5,0,0\r\n";

// The example's thirteen items as they stand in the file, to be joined in other ways.
const std::vector<std::string> kExampleItems = {
    "\"Test\"", "\"OTE\"", "1", "1", "\"1.84118378134066\"", "31.5", "20", "10", "64", "31.5", "31.5", "0", "0"};

std::string Join(const std::vector<std::string>& items, const std::vector<std::string>& separators) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += separators[(i - 1) % separators.size()];
    s += items[i];
  }
  return s;
}

// The example line with one item replaced by the given file text.
std::string ExampleWith(ParameterItem index, const std::string& itemText) {
  std::vector<std::string> items = kExampleItems;
  items[static_cast<std::size_t>(index)] = itemText;
  return Join(items, {","}) + "\r\n";
}

ParameterFileItems MustParse(std::string_view content) {
  std::string why;
  std::optional<ParameterFileItems> parsed = ParseParameterFile(content, &why);
  EXPECT_TRUE(parsed.has_value()) << why << " in: " << ::testing::PrintToString(std::string(content));
  return parsed.value_or(ParameterFileItems{});
}

TEST(ParameterFileName, JoinsPolarizationModeNumbersAndSubNameThenLowerCases) {
  struct Case {
    const char* polarization;
    double m, n;
    const char* subName;
    const char* base;
    const char* fileName;
  };
  const Case cases[] = {
      {"OTE", 1, 1, "Test", "OTE11Test", "ote11test.pfc"},
      {"XTM", 0, 2, "", "XTM02", "xtm02.pfc"},
      {"", 0, 0, "", "00", "00.pfc"},  // right after start: empty boxes count as 0
      {"OTE", 1.5, 1, "Test", "OTE1.51Test", "ote1.51test.pfc"},
      {"OTE", 1, 11, "", "OTE111", "ote111.pfc"},  // no separator: (1, 11) and (11, 1) collide
      {"OTE", 11, 1, "", "OTE111", "ote111.pfc"},
      {"XTE", -1, 1e-05, "A_b", "XTE-11E-05A_b", "xte-11e-05a_b.pfc"},
      // Letters beyond ASCII too, UTF-8 in and out: Latin-1, Latin Extended-A, Greek, Cyrillic;
      // what has no lower-case letter (ß, ×, 中) and a stray byte stay as they are.
      {"OTM", 2, 3, "\xC3\x84\xC3\x96\xC3\xBC", "OTM23\xC3\x84\xC3\x96\xC3\xBC", "otm23\xC3\xA4\xC3\xB6\xC3\xBC.pfc"},
      {"OTE", 1, 1, "\xC5\x81\xC5\xB8\xCE\xA9\xCE\x86\xD0\x96\xD0\x81",
       "OTE11\xC5\x81\xC5\xB8\xCE\xA9\xCE\x86\xD0\x96\xD0\x81",
       "ote11\xC5\x82\xC3\xBF\xCF\x89\xCE\xAC\xD0\xB6\xD1\x91.pfc"},  // ŁŸΩΆЖЁ -> łÿωάжё
      {"OTE", 1, 1, "\xC3\x9F\xC3\x97\xE4\xB8\xAD\xFF", "OTE11\xC3\x9F\xC3\x97\xE4\xB8\xAD\xFF",
       "ote11\xC3\x9F\xC3\x97\xE4\xB8\xAD\xFF.pfc"},
  };
  for (const Case& c : cases) {
    const std::string base = ComposeBaseName(c.polarization, c.m, c.n, c.subName);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(ParameterFileName(base), c.fileName);
  }
}

TEST(FormatParameterLine, WritesTheExampleAndTheStartStateExactly) {
  EXPECT_EQ(FormatParameterLine(kExample), kExampleLine);
  // Right after start the save gathers empty texts and 0 numbers from the empty boxes.
  const Items start = {"", "", 0.0, 0.0, "", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(FormatParameterLine(start), "\"\",\"\",0,0,\"\",0,0,0,0,0,0,0,0\r\n");
  // An unset member is written as the empty text; texts go unchanged between the quotes.
  Items mixed;
  mixed[kSubName] = " a,b\r\nc ";
  mixed[kEigenValueUmn] = " 1.84118378134066";
  mixed[kDistance] = -2.5;
  EXPECT_EQ(FormatParameterLine(mixed),
            "\" a,b\r\nc \",\"\",\"\",\"\",\" 1.84118378134066\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",-2.5\r\n");
}

TEST(FormatParameterLine, NumberItemFormsReadBack) {
  struct Case {
    double v;
    const char* item;
    double readBack;
  };
  const Case cases[] = {
      // clang-format off
      {1.5, "1.5", 1.5},
      {0.5, "0.5", 0.5},
      {-2, "-2", -2},
      {1e-05, "1E-05", 1e-05},
      {1e15, "1E+15", 1e15},
      {123456789012345, "123456789012345", 123456789012345},
      {-0.0, "0", 0.0},
      {0.3, "0.3", 0.3},
      {0.1 + 0.2, "0.30000000000000004", 0.1 + 0.2},  // 15 digits would read back as 0.3
      // clang-format on
  };
  for (const Case& c : cases) {
    Items items = kExample;
    items[kWGRadius] = c.v;
    const std::string line = FormatParameterLine(items);
    EXPECT_EQ(line, ExampleWith(kWGRadius, c.item));
    const ParameterFileItems parsed = MustParse(line);
    EXPECT_EQ(parsed.asItCame[kWGRadius], Value(c.readBack)) << c.item;
  }
}

TEST(FirstUnwritableItem, FindsTheFirstTextHoldingADoubleQuote) {
  EXPECT_EQ(FirstUnwritableItem(kExample), std::nullopt);
  Items items = kExample;
  items[kEigenValueUmn] = "1.8\"";
  EXPECT_EQ(FirstUnwritableItem(items), kEigenValueUmn);
  items[kPolarization] = "O\"TE";
  EXPECT_EQ(FirstUnwritableItem(items), kPolarization);
  items[kSubName] = "\"";
  EXPECT_EQ(FirstUnwritableItem(items), kSubName);
}

TEST(ParseParameterFile, ReadsTheExample) {
  const ParameterFileItems parsed = MustParse(kExampleLine);
  EXPECT_EQ(parsed.asItCame, kExample);
  EXPECT_EQ(parsed.radialModeNumber, 1);
  EXPECT_EQ(parsed.eigenValueText, "1.84118378134066");
  EXPECT_EQ(parsed.distance, 0.0);
}

TEST(ParseParameterFile, LayoutsThatReadLikeTheExample) {
  const std::string line = Join(kExampleItems, {","});
  const std::string layouts[] = {
      line,  // no line end after the last item
      line + "\n",
      Join(kExampleItems, {"\r\n"}),  // one item per line
      Join(kExampleItems, {",", "\n", "\r", ",\r\n", "\r\n\r\n", "\n\n", ",\n"}) + "\r\n",
      "\r\n\n  " + line,                                             // blank lines and blanks before the first item
      Join(kExampleItems, {", ", ",   ", " , ", "  ,"}) + "  \r\n",  // blanks around items
      line + ",\"extra\",garbage,1e999,\"unterminated\r\n",          // items after the 13th
      line + "\r\njunk on the next line",
      Join({"\"Test\"xyz", "\"OTE\" ", "1", "1", "\"1.84118378134066\"\t;", "31.5", "20", "10", "64", "31.5", "31.5",
            "0", "0"},
           {","}),  // anything after a closing quote is passed over
  };
  for (const std::string& content : layouts) {
    const ParameterFileItems parsed = MustParse(content);
    EXPECT_EQ(parsed.asItCame, kExample) << ::testing::PrintToString(content);
    EXPECT_EQ(parsed.eigenValueText, "1.84118378134066");
  }
}

TEST(ParseParameterFile, ItemsAsTheyCome) {
  struct Case {
    ParameterItem index;
    std::string itemText;
    Value expected;
  };
  const Case cases[] = {
      // clang-format off
      {kSubName, "\"a,b\r\nc, \"", "a,b\r\nc, "},  // commas and line ends inside quotes are text
      {kSubName, "\"\"", ""},
      {kSubName, "12", 12.0},                       // unquoted: a number, even in a text place
      {kWGRadius, ".5", 0.5},
      {kWGRadius, "-.5", -0.5},
      {kWGRadius, "+3", 3.0},
      {kWGRadius, "1D2", 100.0},
      {kWGRadius, "2.5e-1", 0.25},
      {kWGRadius, "", 0.0},                         // between two commas
      {kWGRadius, "   ", 0.0},
      {kWGRadius, "-0", -0.0},
      {kWGRadius, "\"31.5\"", "31.5"},              // quoted: a text, even in a number place
      {kWGRadius, "\"not a number\"", "not a number"},
      {kPolarization, "OTE", "OTE"},                // the polarization's holder is a text
      {kPolarization, "", ""},
      // clang-format on
  };
  for (const Case& c : cases) {
    const ParameterFileItems parsed = MustParse(ExampleWith(c.index, c.itemText));
    EXPECT_EQ(parsed.asItCame[static_cast<std::size_t>(c.index)], c.expected) << ::testing::PrintToString(c.itemText);
  }
}

TEST(ParseParameterFile, EigenValueTextIsTheItemsTextEitherWay) {
  EXPECT_EQ(MustParse(ExampleWith(kEigenValueUmn, "\" 1.84118378134066\"")).eigenValueText, " 1.84118378134066");
  const ParameterFileItems unquoted = MustParse(ExampleWith(kEigenValueUmn, "  1.8411837813406600 "));
  EXPECT_EQ(unquoted.eigenValueText, "1.8411837813406600");
  EXPECT_EQ(unquoted.asItCame[kEigenValueUmn], Value(1.84118378134066));
  EXPECT_EQ(MustParse(ExampleWith(kEigenValueUmn, "")).eigenValueText, "");
  EXPECT_EQ(MustParse(ExampleWith(kEigenValueUmn, "\"abc\"")).eigenValueText, "abc");
}

TEST(ParseParameterFile, RadialModeNumberRoundsHalfToEvenWithin16Bits) {
  struct Case {
    const char* itemText;
    std::optional<int> expected;
  };
  const Case cases[] = {
      // clang-format off
      {"2.5", 2},          {"3.5", 4},           {"-2.5", -2},          {"0.5", 0},
      {"-0.5", 0},         {"1.4999999", 1},     {"1.5000001", 2},      {"32767.4", 32767},
      {"32767.5", std::nullopt},                 {"-32768.5", -32768},  {"-32768.6", std::nullopt},
      {"1e10", std::nullopt},                    {"\"7\"", 7},          {"\" 2.5 \"", 2},
      {"\"abc\"", std::nullopt},                 {"\"\"", std::nullopt}, {"", 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<ParameterFileItems> parsed =
        ParseParameterFile(ExampleWith(kRadialModeNumber, c.itemText), &why);
    if (c.expected) {
      ASSERT_TRUE(parsed.has_value()) << c.itemText << ": " << why;
      EXPECT_EQ(parsed->radialModeNumber, *c.expected) << c.itemText;
    } else {
      EXPECT_FALSE(parsed.has_value()) << c.itemText;
      EXPECT_THAT(why, HasSubstr("radial mode number")) << c.itemText;
    }
  }
  std::string why;
  ParseParameterFile(ExampleWith(kRadialModeNumber, "32767.5"), &why);
  EXPECT_EQ(why, "radial mode number out of range");
}

TEST(ParseParameterFile, DistanceIsADouble) {
  EXPECT_EQ(MustParse(ExampleWith(kDistance, "-12.25")).distance, -12.25);
  std::string why;
  EXPECT_FALSE(ParseParameterFile(ExampleWith(kDistance, "\"far\""), &why));
  EXPECT_EQ(why, "item 13 (distance) is not a number");
}

TEST(ParseParameterFile, RejectsWhatCannotBeThirteenItemsOfTheRightKinds) {
  const std::vector<std::string> twelve(kExampleItems.begin(), kExampleItems.end() - 1);
  struct Case {
    std::string content;
    const char* why;
  };
  const Case cases[] = {
      // clang-format off
      {"", "fewer than 13 items"},
      {"\r\n  \n", "fewer than 13 items"},
      {Join(twelve, {","}) + "\r\n", "fewer than 13 items"},
      {Join(twelve, {","}) + ",", "fewer than 13 items"},
      {Join(twelve, {","}) + ",  \r\n\r\n", "fewer than 13 items"},
      {ExampleWith(kEigenValueUmn, "\"1.84118378134066"), "item 5 has no closing double quote"},
      {ExampleWith(kDistance, "\"0"), "item 13 has no closing double quote"},
      {ExampleWith(kWGRadius, "abc"), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kWGRadius, "1.2.3"), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kWGRadius, "1e"), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kWGRadius, "1 2"), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kWGRadius, "0x10"), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kWGRadius, "1e400"), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kWGRadius, std::string("1\0", 2)), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kWGRadius, "3\"x\""), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kDistance, "\"\""), "item 13 (distance) is not a number"},
      {ExampleWith(kDistance, "\"0\""), "item 13 (distance) is not a number"},  // a number, but quoted
      {ExampleWith(kWGRadius, "\t31.5"), "item 6 is neither a quoted text nor a number"},  // a tab is no blank
      {ExampleWith(kWGRadius, "31.5\t"), "item 6 is neither a quoted text nor a number"},
      {ExampleWith(kPolarization, "O\"TE"), "item 2 (polarization) holds a double quote"},  // could not be saved
      // clang-format on
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseParameterFile(c.content, &why)) << ::testing::PrintToString(c.content);
    EXPECT_EQ(why, c.why) << ::testing::PrintToString(c.content);
  }
  EXPECT_FALSE(ParseParameterFile("1,2,3"));  // the reason is optional
}

TEST(ParameterFileRoundTrip, ReadsBackWhatItWroteApartFromRadialNumberAndEigenValue) {
  Items fractionalRadial = kExample;
  fractionalRadial[kRadialModeNumber] = 2.5;
  fractionalRadial[kAzimuthalModeNumber] = 1.5;
  Items afterMenuOpen = kExample;  // the eigenvalue box shows a leading blank after a menu Open
  afterMenuOpen[kEigenValueUmn] = " 1.84118378134066";
  Items oddTexts = kExample;
  oddTexts[kSubName] = "a, b\r\nc";
  oddTexts[kPolarization] = "QQQ";
  oddTexts[kEigenValueUmn] = "not a number";
  oddTexts[kWGRadius] = 1e-300;
  oddTexts[kDistance] = -123456789012345.0;
  const Items start = {"", "", 0.0, 0.0, "", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

  struct Case {
    const char* name;
    Items items;
    int radial;
  };
  const Case cases[] = {
      {"example", kExample, 1},
      {"fractional radial", fractionalRadial, 2},
      {"after menu Open", afterMenuOpen, 1},
      {"odd texts", oddTexts, 1},
      {"start", start, 0},
  };
  for (const Case& c : cases) {
    const ParameterFileItems parsed = MustParse(FormatParameterLine(c.items));
    EXPECT_EQ(parsed.asItCame, c.items) << c.name;
    EXPECT_EQ(parsed.radialModeNumber, c.radial) << c.name;
    EXPECT_EQ(parsed.eigenValueText, c.items[kEigenValueUmn].Text()) << c.name;
    EXPECT_EQ(parsed.distance, c.items[kDistance].Number()) << c.name;
  }

  // An unset member goes out as the empty text and comes back as one.
  Items withUnset = kExample;
  withUnset[kSubName] = Value();
  EXPECT_EQ(MustParse(FormatParameterLine(withUnset)).asItCame[kSubName], Value(""));
}

}  // namespace
}  // namespace tavora
