// The Mode Chart's filter and column order over the chart a gyrotron designer opens: every
// mode up to u = 100 in a 50 mm guide at 170 GHz, two thousand rows.

#include "app/modefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

namespace tavora::testing {
namespace {

// The chart is built on the first call and then shared by the tests. It is const, so a test that
// sorts must copy it first.
const std::vector<ModeChartEntry>& WideChart() {
  static const std::vector<ModeChartEntry> chart = [] {
    ModeChartOptions options;
    options.table = ModeChartTable::Wide;
    return ModeChart(50, 170, true, ModeChartOrder::FallingCutoff, options);
  }();
  return chart;
}

// Gives names such as "TE28,8", the form in which the filter's own text names a mode.
std::string Name(const ModeChartEntry& e) {
  return std::string(ModeFamilyName(e.family)) + std::to_string(e.row.m) + "," + std::to_string(e.row.n);
}

// The pointers lead into the static chart, so they stay valid after the return and no row is
// copied.
std::vector<const ModeChartEntry*> Kept(const ModeFilter& filter) {
  std::vector<const ModeChartEntry*> kept;
  for (const ModeChartEntry& e : WideChart()) {
    if (filter.Accepts(e)) kept.push_back(&e);
  }
  return kept;
}

TEST(ModeFilter, KeepsTheRowsEachFormNames) {
  // The chart must be large and must contain TE28,8, or the cases below could agree with the
  // filter without testing it.
  ASSERT_GT(WideChart().size(), 2000u);
  ASSERT_TRUE(std::any_of(WideChart().begin(), WideChart().end(), [](auto& e) { return Name(e) == "TE28,8"; }));
  struct Case {
    const char* text;
    bool (*holds)(const ModeChartEntry&);  // what every kept row, and no other, meets
  };
  // Case and blanks do not matter, and a pair without a family keeps both TE and TM. A bare range
  // is a cutoff in GHz, includes its ends and may be given in either order. Several terms must all
  // hold, so "TE TM" keeps nothing, as a row has one family.
  const Case cases[] = {
      {"", [](const ModeChartEntry&) { return true; }},
      {"TE28,8", [](const ModeChartEntry& e) { return Name(e) == "TE28,8"; }},
      {"te 28, 8", [](const ModeChartEntry& e) { return Name(e) == "TE28,8"; }},
      {"28,8", [](const ModeChartEntry& e) { return e.row.m == 28 && e.row.n == 8; }},
      {"TE28", [](const ModeChartEntry& e) { return e.family == ModeFamily::TE && e.row.m == 28; }},
      {"TE28,", [](const ModeChartEntry& e) { return e.family == ModeFamily::TE && e.row.m == 28; }},
      {"tm", [](const ModeChartEntry& e) { return e.family == ModeFamily::TM; }},
      {"u<60", [](const ModeChartEntry& e) { return e.row.u < 60; }},
      {"u < 60", [](const ModeChartEntry& e) { return e.row.u < 60; }},
      {"u>=80", [](const ModeChartEntry& e) { return e.row.u >= 80; }},
      {"u40-60", [](const ModeChartEntry& e) { return e.row.u >= 40 && e.row.u <= 60; }},
      {"m>=20 n=8", [](const ModeChartEntry& e) { return e.row.m >= 20 && e.row.n == 8; }},
      {"fc<100", [](const ModeChartEntry& e) { return e.cutoffGhz < 100; }},
      {"fc>150GHz", [](const ModeChartEntry& e) { return e.cutoffGhz > 150; }},
      {"100-120", [](const ModeChartEntry& e) { return e.cutoffGhz >= 100 && e.cutoffGhz <= 120; }},
      {"120-100 GHz", [](const ModeChartEntry& e) { return e.cutoffGhz >= 100 && e.cutoffGhz <= 120; }},
      {"TM u<60 fc>50",
       [](const ModeChartEntry& e) { return e.family == ModeFamily::TM && e.row.u < 60 && e.cutoffGhz > 50; }},
      {"u<60 u>50", [](const ModeChartEntry& e) { return e.row.u > 50 && e.row.u < 60; }},
      {"TE TM", [](const ModeChartEntry&) { return false; }},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseModeFilter(c.text);
    // The failure's message is fetched only when the assertion fails. At any other time the
    // variant holds a filter and std::get<Failure> would throw.
    ASSERT_TRUE(std::holds_alternative<ModeFilter>(parsed)) << c.text << ": " << std::get<Failure>(parsed).message;
    const ModeFilter& filter = std::get<ModeFilter>(parsed);
    std::size_t expected = 0;
    for (const ModeChartEntry& e : WideChart()) {
      // Each row is compared in both directions, so a row kept wrongly fails as surely as one left
      // out.
      EXPECT_EQ(filter.Accepts(e), c.holds(e)) << c.text << " on " << Name(e);
      expected += c.holds(e) ? 1u : 0u;
    }
    // A condition that no row meets would also pass with a filter that refuses everything. Only
    // "TE TM" is meant to be empty.
    if (std::string(c.text) != "TE TM") {
      EXPECT_GT(expected, 0u) << c.text << " keeps nothing: a weak case";
    }
  }
  // TE28,8 is one row among two thousand.
  EXPECT_EQ(Kept(std::get<ModeFilter>(ParseModeFilter("TE28,8"))).size(), 1u);
}

TEST(ModeFilter, NamesTheTermItCannotRead) {
  struct Case {
    const char* text;
    const char* term;
  };
  // The term comes back in lower case, as "tex" for "TEx". A lone "28" is refused because it has
  // neither a family nor a comma, and 1e400 is beyond a double. In "TE28,8 q" only the second term
  // is at fault.
  const Case cases[] = {
      {"x", "x"},     {"TE28,8 q", "q"},        {"u<", "u<"}, {"u<abc", "u<abc"}, {"28,x", "28,x"},
      {"TEx", "tex"}, {"fc<1e400", "fc<1e400"}, {"28", "28"}, {"m<-", "m<-"},     {"2.5,1", "2.5,1"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseModeFilter(c.text);
    ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << c.text;
    const Failure& f = std::get<Failure>(parsed);
    EXPECT_EQ(f.kind, FailureKind::Input) << c.text;
    EXPECT_EQ(f.subject, "Filter") << c.text;
    // The quotes are part of the search, so a message that quoted the whole input "TE28,8 q" would
    // not pass for one naming "q".
    EXPECT_NE(f.message.find(std::string("\"") + c.term + "\""), std::string::npos) << c.text << ": " << f.message;
  }
}

// Each column sorts by its number (not by its text), the rows beyond cutoff's limits last.
TEST(ModeFilter, EveryColumnSortsByItsValue) {
  struct Case {
    ChartColumn column;
    double (*key)(const ModeChartEntry&);
  };
  // A missing guide wavelength or attenuation counts as 1e300 and so belongs at the end. A missing
  // Brillouin angle counts as 90 degrees. TE comes before TM, and built-in modes before the
  // others.
  const Case cases[] = {
      {ChartColumn::Family, [](const ModeChartEntry& e) { return e.family == ModeFamily::TE ? 0.0 : 1.0; }},
      {ChartColumn::M, [](const ModeChartEntry& e) { return double(e.row.m); }},
      {ChartColumn::N, [](const ModeChartEntry& e) { return double(e.row.n); }},
      {ChartColumn::U, [](const ModeChartEntry& e) { return e.row.u; }},
      {ChartColumn::CutoffMm, [](const ModeChartEntry& e) { return e.cutoffMm; }},
      {ChartColumn::GuideMm, [](const ModeChartEntry& e) { return e.guideMm.value_or(1e300); }},
      {ChartColumn::CutoffGhz, [](const ModeChartEntry& e) { return e.cutoffGhz; }},
      {ChartColumn::AttenuationDbPerM, [](const ModeChartEntry& e) { return e.attenuationDbPerM.value_or(1e300); }},
      {ChartColumn::CausticMm, [](const ModeChartEntry& e) { return e.causticMm; }},
      {ChartColumn::BrillouinDeg, [](const ModeChartEntry& e) { return e.brillouinDeg.value_or(90.0); }},
      {ChartColumn::BuiltIn, [](const ModeChartEntry& e) { return e.builtIn ? 0.0 : 1.0; }},
  };
  for (const Case& c : cases) {
    // Every column sorts a fresh copy in the chart's own order, so no column profits from the
    // sorting before it.
    std::vector<ModeChartEntry> rows = WideChart();
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ModeChartEntry& a, const ModeChartEntry& b) { return ChartRowBefore(a, b, c.column); });
    // If no neighbouring pair is out of order, the whole column is in order.
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ASSERT_LE(c.key(rows[i - 1]), c.key(rows[i])) << "column " << int(c.column) << " row " << i;
    }
    // A column with one value throughout would pass the loop above in any order, so the ends must
    // differ.
    EXPECT_LT(c.key(rows.front()), c.key(rows.back())) << "column " << int(c.column);
  }
  // m = 10 before m = 9 would be the order of the text.
  ModeChartEntry nine, ten;
  // The three numbers are m, n and u. Only m matters to the comparison below.
  nine.row = {9, 1, 12.0};
  ten.row = {10, 1, 13.0};
  EXPECT_TRUE(ChartRowBefore(nine, ten, ChartColumn::M));
  EXPECT_FALSE(ChartRowBefore(ten, nine, ChartColumn::M));
  // The pairing's text, the unpaired rows last.
  ModeChartEntry paired, unpaired;
  // As plain text the empty pairing would sort before "TM11", so the unpaired row needs its own
  // rule to come last.
  paired.degenerate = "TM11";
  EXPECT_TRUE(ChartRowBefore(paired, unpaired, ChartColumn::Degenerate));
  EXPECT_FALSE(ChartRowBefore(unpaired, paired, ChartColumn::Degenerate));
}

}  // namespace
}  // namespace tavora::testing
