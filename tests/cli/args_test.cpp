/*
 * Checks how a command line becomes options and positional arguments. ParseArgs matches the
 * arguments against a table of options and either returns a ParsedArgs or throws a UsageError
 * whose text names the argument at fault. Values stay text until NumberOption reads one as a
 * number. OptionsHelp prints the same table that the parser uses, so the tests share one.
 */
#include "cli/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavora::cli {
namespace {

// Fields in order: the name without dashes, whether it takes a value, the value's placeholder in
// the help, and the description.
constexpr OptionSpec kSpec[] = {
    {"diameter", true, "MM", "waveguide diameter"},
    {"phase", true, "DEG", "phase lag"},
    {"force", false, "", "a flag"},
};

TEST(ParseArgs, BothValueFormsFlagsAndPositionals) {
  const ParsedArgs a = ParseArgs({"in.pfc", "--diameter", "20", "--phase=-45", "--force", "-", "out"}, kSpec);
  EXPECT_EQ(a.Get("diameter"), "20");
  EXPECT_EQ(a.Get("phase"), "-45");
  EXPECT_TRUE(a.Has("force"));
  // A given flag reads as empty text and an absent option as nullopt, so the two stay distinct.
  EXPECT_EQ(a.Get("force"), "");
  EXPECT_EQ(a.Positional(), (std::vector<std::string>{"in.pfc", "-", "out"}));
  EXPECT_FALSE(a.Has("nothing"));
  EXPECT_EQ(a.Get("nothing"), std::nullopt);
}

TEST(ParseArgs, EqualsFormKeepsTheValueAsWritten) {
  // Everything after the first "=" is the value, empty or holding "=" itself.
  EXPECT_EQ(ParseArgs({"--diameter="}, kSpec).Get("diameter"), "");
  EXPECT_EQ(ParseArgs({"--diameter=a=b"}, kSpec).Get("diameter"), "a=b");
  EXPECT_EQ(ParseArgs({"--diameter", " 20 "}, kSpec).Get("diameter"), " 20 ");
}

TEST(ParseArgs, DoubleDashEndsTheOptions) {
  const ParsedArgs a = ParseArgs({"--force", "--", "--diameter", "-x"}, kSpec);
  EXPECT_TRUE(a.Has("force"));
  EXPECT_FALSE(a.Has("diameter"));
  EXPECT_EQ(a.Positional(), (std::vector<std::string>{"--diameter", "-x"}));
}

TEST(ParseArgs, UsageErrorsNameTheArgumentAtFault) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--width", "3"}, "unknown option '--width'"},
      {{"--width=3"}, "unknown option '--width'"},
      {{"-d", "3"}, "unknown option '-d'"},
      {{"--diameter"}, "option '--diameter' needs a value"},
      {{"--diameter", "--force"}, "option '--diameter' needs a value"},
      {{"--phase", "-45"}, "option '--phase' needs a value (write --phase=-45 for a value that starts with '-')"},
      {{"--force=yes"}, "option '--force' takes no value"},
      {{"--diameter", "1", "--diameter=2"}, "option '--diameter' given twice"},
  };
  for (const Case& c : cases) {
    try {
      ParseArgs(c.args, kSpec);
      // Reached only if ParseArgs returns; without it a missing error would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(NumberOption, ReadsStrictly) {
  const ParsedArgs a = ParseArgs({"--diameter", " 2.5E1 ", "--phase=-45"}, kSpec);
  EXPECT_EQ(NumberOption(a, "diameter"), 25.0);
  EXPECT_EQ(NumberOption(a, "phase"), -45.0);
  EXPECT_EQ(NumberOption(a, "force"), std::nullopt);
  // 1e999 is well formed but exceeds the largest double, about 1.8e308.
  for (const char* bad : {"", " ", "20mm", "1,5", "0x10", "1e999"}) {
    const ParsedArgs b = ParseArgs({std::string("--diameter=") + bad}, kSpec);
    EXPECT_THROW(NumberOption(b, "diameter"), UsageError) << '"' << bad << '"';
  }
}

// The longest left part, --diameter MM, has 13 characters; with 2 spaces before it and 3 after,
// the descriptions start after 18.
TEST(OptionsHelp, OneAlignedLinePerOption) {
  EXPECT_EQ(OptionsHelp(kSpec),
            "  --diameter MM   waveguide diameter\n"
            "  --phase DEG     phase lag\n"
            "  --force         a flag\n");
}

}  // namespace
}  // namespace tavora::cli
