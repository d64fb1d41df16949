// The mode chart of the boxes with the wide table and the wall's conductivity, and the rule of
// a pick beyond the built-in table: its eigenvalue typed into the box, and used by the run.

#include "app/modepick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/numtext.h"
#include "model_fixture.h"
#include "modemath/widetable.h"

namespace tavora::testing {
namespace {

TEST_F(ModelTest, TheChartReachesTheWideTableAndReadsTheConductivity) {
  model.SetText(Control::txtRealWGDiameter, "100");
  model.SetText(Control::txtFrequency, "100");
  struct Case {
    bool allModes;
    const char* conductivity;
    const char* message;  // empty: a chart with modes
  };
  const Case cases[] = {
      {false, "5.8e7", ""},
      {true, "5.8e7", ""},
      {false, "", "Type a number into Conductivity (S/m)."},
      {true, "copper", "Conductivity (S/m) is not a number: \"copper\"."},
      {false, "0", "Conductivity (S/m) must be above 0."},
  };
  for (const Case& c : cases) {
    const ModeChartView view = ModeChartOfBoxes(model, {c.allModes, c.conductivity});
    EXPECT_EQ(view.message, c.message) << c.conductivity;
    EXPECT_EQ(view.entries.empty(), *c.message != '\0') << c.conductivity;
  }

  const ModeChartView builtIn = ModeChartOfBoxes(model);
  const ModeChartView wide = ModeChartOfBoxes(model, {true, "5.8e7"});
  // The built-in table stops at u = 50, every row of it marked; the wide one goes on.
  EXPECT_TRUE(std::all_of(builtIn.entries.begin(), builtIn.entries.end(), [](const auto& e) { return e.builtIn; }));
  EXPECT_LT(builtIn.entries.back().row.u, 50.0);
  EXPECT_GT(wide.entries.back().row.u, 99.0);
  EXPECT_GT(wide.entries.size(), 2 * builtIn.entries.size());
  EXPECT_TRUE(std::any_of(wide.entries.begin(), wide.entries.end(), [](const auto& e) { return !e.builtIn; }));
  for (const ModeChartEntry& e : wide.entries) {
    EXPECT_EQ(e.builtIn, InBuiltInTable(e.family, e.row.m, e.row.n)) << e.row.m << " " << e.row.n;
  }
  EXPECT_NE(wide.guide.find("every mode up to u = 100"), std::string::npos) << wide.guide;
  EXPECT_EQ(builtIn.guide.find("every mode"), std::string::npos) << builtIn.guide;

  // The surface resistance goes as 1 / sqrt(sigma): four times the conductivity, half the loss.
  const ModeChartView better = ModeChartOfBoxes(model, {false, "2.32e8"});
  ASSERT_EQ(better.entries.size(), builtIn.entries.size());
  for (std::size_t i = 0; i < better.entries.size(); ++i) {
    ASSERT_TRUE(builtIn.entries[i].attenuationDbPerM && better.entries[i].attenuationDbPerM);
    EXPECT_NEAR(*better.entries[i].attenuationDbPerM / *builtIn.entries[i].attenuationDbPerM, 0.5, 1e-12);
  }
}

// A pick of a row beyond the built-in table brings the row's own eigenvalue from the wide
// table, as the shortest text that reads back as the same double, and the Calculation runs
// with it; a pick of a built-in row keeps the built-in table's value, even from the wide chart.
TEST_F(ModelTest, APickBeyondTheBuiltInTableTakesItsEigenvalueFromTheWideTable) {
  model.SetKeepLastRun(true);
  Fill(ModeBoxes{.frequency = "100", .diameter = "100"});
  const ModeChartView wide = ModeChartOfBoxes(model, {true, "5.8e7"});
  const auto find = [&](ModeFamily family, int m, int n) {
    return *std::find_if(wide.entries.begin(), wide.entries.end(),
                         [&](const auto& e) { return e.family == family && e.row.m == m && e.row.n == n; });
  };
  struct Case {
    ModeFamily family;
    int m, n;
    const char* polarization;
    const char* typed;  // the box's text after the pick
  };
  const Case cases[] = {
      // clang-format off
      {ModeFamily::TE, 1, 1, "OTE", "1.84118378134066"},  // built-in: the table's 15 digits
      {ModeFamily::TM, 0, 2, "XTM", "5.52007811028631"},
      {ModeFamily::TE, 60, 1, "XTE", nullptr},            // beyond: the wide row's value; X kept
      {ModeFamily::TM, 0, 30, "XTM", nullptr},
      {ModeFamily::TM, 3, 20, "XTM", nullptr},
      // clang-format on
  };
  for (const Case& c : cases) {
    const ModeChartEntry e = find(c.family, c.m, c.n);
    EXPECT_EQ(e.builtIn, c.typed != nullptr) << c.m << " " << c.n;
    model.SetText(Control::txtEigenValueUmn, "7");  // typed by hand before
    PickChartEntry(model, e);
    EXPECT_EQ(model.Text(Control::lblPolarizationResult), c.polarization);
    EXPECT_EQ(model.Text(Control::txtAzimuthalModeNumber), std::to_string(c.m));
    EXPECT_EQ(model.Text(Control::txtRadialModeNumber), std::to_string(c.n));
    const std::string expected = c.typed ? c.typed : ExactNumberText(e.row.u);
    EXPECT_EQ(model.Text(Control::txtEigenValueUmn), expected) << c.m << " " << c.n;
    if (!c.typed) {
      EXPECT_EQ(std::stod(expected), e.row.u);
      EXPECT_EQ(std::stod(expected), *WideEigenValue(c.family, c.m, c.n));
    }
    model.RunCalculation();
    ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
    ASSERT_TRUE(model.LastRun());
    // The run looks the mode up again, and its field maps read the box: the wide row's value
    // (or the built-in row's) survives both to the last digit.
    EXPECT_EQ(model.LastRun()->inputs.u, c.typed ? LenientNumber(c.typed) : e.row.u) << c.m << " " << c.n;
  }
}

}  // namespace
}  // namespace tavora::testing
