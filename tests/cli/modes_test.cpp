#include "cli/modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "modemath/eigenvalue.h"

namespace tavora::cli {
namespace {

struct ModesRun {
  int status;
  // Stdout without its newlines; empty when the command printed nothing, which is how the refusal
  // tests see that not even a header came out.
  std::vector<std::string> lines;
  std::string err;
};

ModesRun Modes(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // Braced initializers are evaluated left to right, so err.str() is read after the command has
  // written to err. The order of the fields in ModesRun therefore matters.
  ModesRun run{RunModesCommand(args, out, err), {}, err.str()};
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

TEST(ModesCommand, ListsTheWholeTableTeFirst) {
  const ModesRun run = Modes({});
  ASSERT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.err, "");
  // 332 TE rows, 310 TM rows and the header make 643 lines. Hence index 332 is the last TE row,
  // 333 the first TM row and 642 the last line.
  ASSERT_EQ(run.lines.size(), 332u + 310u + 1u);
  EXPECT_EQ(run.lines[0], "family,m,n,u");
  EXPECT_EQ(run.lines[1], "TE,1,1,1.84118378134066");
  EXPECT_EQ(run.lines[3], "TE,0,1,3.83170597020751");
  EXPECT_EQ(run.lines[332], "TE,36,3,49.9450122799365");
  EXPECT_EQ(run.lines[333], "TM,0,1,2.40482555769577");
  EXPECT_EQ(run.lines[642], "TM,34,3,49.9593319182211");
  // The shortest form of the 15-digit decimal, trailing zeros dropped.
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "TE,9,1,10.7114339707"), run.lines.end());
  // Every line is in the table's stored order.
  size_t i = 1;
  for (const char* family : {"TE", "TM"}) {
    for (const EigenRow& row : EigenRows(family[1] == 'E' ? ModeFamily::TE : ModeFamily::TM)) {
      // rfind with position 0 matches only at the start of the line. The comma after n keeps a
      // prefix for n = 1 from also matching n = 10 and up.
      EXPECT_EQ(
          run.lines[i].rfind(std::string(family) + "," + std::to_string(row.m) + "," + std::to_string(row.n) + ",", 0),
          0u)
          << run.lines[i];
      ++i;
    }
  }
}

TEST(ModesCommand, WavelengthColumns) {
  const ModesRun run = Modes({"--diameter", "20", "--frequency=10"});
  ASSERT_EQ(run.status, kExitSuccess);
  ASSERT_EQ(run.lines.size(), 643u);
  EXPECT_EQ(run.lines[0], "family,m,n,u,cutoff_mm,guide_mm,propagates");
  // expected: python3 float arithmetic, (3.141592654 * 20) / u and 299.793 / 10 = 29.9793, %.15g.
  EXPECT_EQ(run.lines[1], "TE,1,1,1.84118378134066,34.1257910898221,62.7505572437564,yes");
  // The cutoff of 20.57 mm is shorter than the 29.9793 mm wave, so the mode does not propagate and
  // guide_mm stays an empty field. TE11 above, with 34.13 mm, does propagate.
  EXPECT_EQ(run.lines[2], "TE,2,1,3.05423692822714,20.5720297922242,,no");
  EXPECT_EQ(run.lines[333], "TM,0,1,2.40482555769577,26.1274057400669,,no");
}

// A frequency chosen so that 299.793 / f equals the TE11 cutoff exactly: the calculation
// would still run, so the mode counts as propagating, without a guide wavelength.
TEST(ModesCommand, ExactlyAtCutoffPropagatesWithoutGuideWavelength) {
  // Same constants and order of operations as the expected values above: the test needs the
  // identical double, not just a close one.
  const double cutoff = (3.141592654 * 20.0) / 1.84118378134066;
  double f = 299.793 / cutoff;
  // Rounding can leave 299.793 / f a step away from the cutoff. The quotient falls as f grows, so
  // f moves up one double when the quotient is too large and down when it is too small. The limit
  // of 100 ends a search that finds no match, and the assertion after it then fails.
  for (int step = 0; step < 100 && 299.793 / f != cutoff; ++step) {
    f = std::nextafter(f, 299.793 / f > cutoff ? 1e9 : 0.0);
  }
  ASSERT_EQ(299.793 / f, cutoff);
  char text[32];
  // 17 significant digits bring back the same double when parsed; fewer could move the frequency
  // off the exact cutoff.
  std::snprintf(text, sizeof text, "%.17g", f);
  const ModesRun run = Modes({"--diameter=20", std::string("--frequency=") + text});
  ASSERT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.lines[1], "TE,1,1,1.84118378134066,34.1257910898221,,yes");
}

TEST(ModesCommand, BadArgumentsGiveUsageStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // first line on stderr
  };
  // The messages quote the value as typed. "--diameter=" supplies an empty value and so fails as a
  // number, while a trailing "--frequency" has no value at all. 1e-999 is too small for a double
  // and is refused as not above 0.
  const Case cases[] = {
      {{"--diameter", "20"}, "tavora-calc modes: option '--frequency' is missing"},
      {{"--frequency", "10"}, "tavora-calc modes: option '--diameter' is missing"},
      {{"--diameter", "20", "--frequency"}, "tavora-calc modes: option '--frequency' needs a value"},
      {{"--diameter", "20mm", "--frequency", "10"}, "tavora-calc modes: option '--diameter': '20mm' is not a number"},
      {{"--diameter=", "--frequency", "10"}, "tavora-calc modes: option '--diameter': '' is not a number"},
      {{"--diameter", "20", "--frequency", "0"}, "tavora-calc modes: option '--frequency' must be above 0, not 0"},
      {{"--diameter=-20", "--frequency", "10"}, "tavora-calc modes: option '--diameter' must be above 0, not -20"},
      {{"--diameter=1e-999", "--frequency", "10"},
       "tavora-calc modes: option '--diameter' must be above 0, not 1e-999"},
      {{"--width", "3"}, "tavora-calc modes: unknown option '--width'"},
      {{"extra"}, "tavora-calc modes: unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    const ModesRun run = Modes(c.args);
    EXPECT_EQ(run.status, kExitUsage) << c.message;
    EXPECT_TRUE(run.lines.empty()) << c.message;
    // Only the first line is compared in full; the pointer to --help is looked for separately,
    // anywhere in the text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
    EXPECT_NE(run.err.find("(see 'tavora-calc modes --help')"), std::string::npos);
  }
}

TEST(ModesCommand, HelpGoesToStdout) {
  const ModesRun run = Modes({"--help"});
  EXPECT_EQ(run.status, kExitSuccess);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines[0], "usage: tavora-calc modes [--diameter MM --frequency GHZ [--propagating] [--sort cutoff]]");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tavora::cli

namespace tavora::cli {
namespace {

TEST(ModesCommand, ChartOfThePropagatingModesByFallingCutoff) {
  // D = 30 mm at 10 GHz: λ = 29.9793 mm, so only TE11 (λc 51.2), TM01 (39.2) and TE21 (30.9)
  // propagate.
  const ModesRun run = Modes({"--diameter", "30", "--frequency", "10", "--propagating", "--sort", "cutoff"});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[0], "family,m,n,u,cutoff_mm,guide_mm,propagates,cutoff_ghz,degenerate");
  EXPECT_EQ(run.lines[1].rfind("TE,1,1,1.84118378134066,", 0), 0u) << run.lines[1];
  EXPECT_EQ(run.lines[2].rfind("TM,0,1,2.40482555769577,", 0), 0u) << run.lines[2];
  // The closing comma is the empty degenerate column. cutoff_ghz is 299.793 / 30.858 = 9.715,
  // below the 10 GHz asked for.
  EXPECT_EQ(run.lines[3], "TE,2,1,3.05423692822714,30.8580446883363,126.524144656605,yes,9.71522995147245,");

  // At 20 GHz the pair TE01 / TM11 propagates and is marked, TE first.
  const ModesRun pair = Modes({"--diameter", "30", "--frequency", "20", "--propagating", "--sort=cutoff"});
  ASSERT_EQ(pair.status, kExitSuccess);
  std::vector<std::string> degenerate;
  double lastCutoff = 1e300;
  for (size_t i = 1; i < pair.lines.size(); ++i) {
    const std::string& l = pair.lines[i];
    // Skips four commas, past family, m, n and u, to reach cutoff_mm; stod stops at the comma
    // after it. Equal neighbours are allowed because a degenerate pair shares one cutoff.
    const double cutoff = std::stod(l.substr(l.find(',', l.find(',', l.find(',', l.find(',') + 1) + 1) + 1) + 1));
    EXPECT_LE(cutoff, lastCutoff) << l;
    lastCutoff = cutoff;
    // degenerate is the last column here, so a line not ending in a comma names a partner. Six
    // characters hold "TE,0,1" only while m and n have one digit, as they do for the modes that
    // propagate at 20 GHz in this guide.
    if (l.back() != ',') degenerate.push_back(l.substr(0, 6) + l.substr(l.rfind(',')));
  }
  EXPECT_EQ(degenerate, (std::vector<std::string>{"TE,0,1,TM11", "TM,1,1,TE01"}));

  // --propagating is refused without a diameter and frequency to compare.
  EXPECT_EQ(Modes({"--propagating"}).status, kExitUsage);
  EXPECT_EQ(Modes({"--diameter", "30", "--frequency", "10", "--sort", "u"}).status, kExitUsage);
}

}  // namespace
}  // namespace tavora::cli

namespace tavora::cli {
namespace {

TEST(ModesCommand, AllListsTheWideTableWithItsBuiltInColumn) {
  const ModesRun run = Modes({"--all"});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(run.lines[0], "family,m,n,u,builtin");
  EXPECT_EQ(run.lines[1], "TE,1,1,1.84118378134066,yes");
  ASSERT_EQ(run.lines.size(), 1293u + 1244u + 1u);
  size_t builtIn = 0;
  // Each true adds 1. The sum equals the size of the default listing, so the wide list must mark
  // as many rows built in as that table holds.
  for (size_t i = 1; i < run.lines.size(); ++i) builtIn += run.lines[i].ends_with(",yes");
  EXPECT_EQ(builtIn, 332u + 310u);
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "TE,28,8,60.1014796337311,no"), run.lines.end());
}

TEST(ModesCommand, ChartWithWallLossCausticAndBrillouinAngle) {
  struct Case {
    std::vector<std::string> args;
    std::string header;
    std::string line;  // the TE22,6 row
  };
  // The first case gives no conductivity yet expects a loss: --all brings the wall columns by
  // itself. For TE22,6 in this 50 mm radius guide, caustic_mm is 22 / 45.6243 * 50 = 24.11, and
  // the sine of brillouin_deg is 0.99931 / 6.88579, which gives 8.34 degrees.
  const std::string chart = "family,m,n,u,cutoff_mm,guide_mm,propagates,cutoff_ghz,degenerate";
  const std::string te226 = "TE,22,6,45.6243120800142,6.88578635112436,1.01000278850829,yes,43.5379468244826,";
  const Case cases[] = {
      {{"--all"},
       chart + ",attenuation_db_m,caustic_mm,brillouin_deg,builtin",
       te226 + ",0.0215791688983619,24.1099525636871,8.34458878452627,yes"},
      // A quarter of the conductivity doubles the loss. The built-in u (a 15-digit decimal) is
      // another double than the wide table's, which shows in the 15th digit of cutoff_ghz.
      {{"--conductivity", "1.45e7"},
       chart + ",attenuation_db_m,caustic_mm,brillouin_deg",
       "TE,22,6,45.6243120800142,6.88578635112436,1.01000278850829,yes,43.5379468244825,"
       ",0.0431583377967238,24.1099525636871,8.34458878452627"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--diameter", "100", "--frequency", "300", "--propagating", "--sort", "cutoff"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ModesRun run = Modes(args);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(run.lines[0], c.header);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), c.line), run.lines.end()) << c.line;
  }
  // Below cutoff the loss and the angle are empty, the caustic is there.
  const ModesRun low = Modes({"--diameter", "30", "--frequency", "9", "--conductivity", "5.8e7"});
  // Without --propagating or --sort there is no cutoff_ghz or degenerate column, so the loss field
  // directly follows "no". The caustic needs no frequency: 2 / 3.05424 * 15 = 9.822.
  EXPECT_EQ(low.lines[2], "TE,2,1,3.05423692822714,30.8580446883363,,no,,9.8224206913161,");
}

// Covers a conductivity without the guide it applies to, a zero one, one that is not a number, and
// a value given to the plain switch --all.
TEST(ModesCommand, NewOptionsRefuseBadUse) {
  const std::vector<std::string> cases[] = {
      {"--conductivity", "5.8e7"},
      {"--diameter", "30", "--frequency", "10", "--conductivity", "0"},
      {"--diameter", "30", "--frequency", "10", "--conductivity", "copper"},
      {"--all=yes"},
  };
  for (const auto& args : cases) {
    const ModesRun run = Modes(args);
    EXPECT_EQ(run.status, kExitUsage) << args.back();
    EXPECT_TRUE(run.lines.empty());
  }
}

}  // namespace
}  // namespace tavora::cli
