// What follows a calculation, as the window and the tool both get it from the model: the
// power report in the progress box, the end of every calculation told once, the exports of
// the last run, and the mode chart of the boxes with its pick.

#include "app/afterrun.h"

#include <gtest/gtest.h>

#include "app/modepick.h"
#include "common/runlock.h"
#include "model_fixture.h"

namespace tavora::testing {
namespace {

namespace fs = std::filesystem;

struct EndCounter : ModelObserver {
  void CalculationEnded() override { ++ended; }
  int ended = 0;
};

// Every way a calculation starts, and every way it ends, is told exactly once: the window
// enables its run items from this, whatever button, menu item or toolbar key started it.
TEST_F(ModelTest, EveryCalculationEndIsToldOnce) {
  EndCounter counter;
  model.SetObserver(&counter);
  model.RunCalculation();  // empty boxes: refused silently
  EXPECT_EQ(counter.ended, 1);
  FillTe11();
  model.ToolbarButton("Cal");
  EXPECT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(counter.ended, 2);
  model.SetText(Control::txtFrequency, "1");  // cut off
  model.RunCalculation();
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(counter.ended, 3);
  model.ToolbarButton("Make");
  EXPECT_EQ(counter.ended, 3);
}

// The power check of a complete run is reported in the progress box as a sentence, black
// whether or not the power is within its tolerance; the tool prints the same check as its line.
TEST_F(ModelTest, ACompleteRunReportsItsPowerCheck) {
  model.SetKeepLastRun(true);
  FillTe11();
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  ASSERT_TRUE(model.LastPowerCheck());
  ASSERT_TRUE(model.Progress().drawing);
  EXPECT_EQ(
      PowerLine(model.LastPowerCheck()),
      "unit power: 0.9887 (off by 1.1%): the grid is too coarse for m = 1 (take a larger WG Radius and Screen Size)");
  EXPECT_EQ(
      model.Progress().drawing->text,
      "Unit power: 0.9887 (off by 1.1%): the grid is too coarse for m = 1 (take a larger WG Radius and Screen Size)");
  EXPECT_EQ(model.Progress().drawing->colour, kBlack);
  const BoxMessage off = PowerReport(UnitPowerCheck{0.5, false, false, "unit power: 0.5000 (off by 50.0%): cause"});
  EXPECT_EQ(off.text, "Unit power: 0.5000 (off by 50.0%): cause");
  EXPECT_EQ(off.colour, kBlack);
  EXPECT_EQ(PowerLine(std::nullopt).rfind("unit power: not checked", 0), 0u);
}

TEST_F(ModelTest, ExportsOfTheLastRunAreWrittenUnderItsLock) {
  model.ExportLastRun(ExportFormats::All());
  EXPECT_FALSE(model.LastOutcome().Ok());  // nothing kept yet
  model.SetKeepLastRun(true);
  FillTe11();
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();

  RunLock other;
  std::string error;
  ASSERT_TRUE(other.Acquire(dir, "ote11test", RunLock::Wait::No, error)) << error;
  model.ExportLastRun(ExportFormats::All());
  EXPECT_FALSE(model.LastOutcome().Ok());
  EXPECT_EQ(model.Progress().drawing->colour, kRed);
  EXPECT_FALSE(fs::exists(dir / "ote11test.vti"));
  other.Release();

  model.ExportLastRun(ExportFormats::All());
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  EXPECT_EQ(model.LastOutcome().Message(), "Exported ote11test.vti and 5 NumPy files");
  EXPECT_EQ(model.Progress().drawing->text, model.LastOutcome().Message());
  EXPECT_EQ(model.Progress().drawing->colour, kBlack);
  EXPECT_EQ(model.LastOutcome().files.size(), 7u);  // the .vti, 5 .npy and their .json
  for (const fs::path& f : model.LastOutcome().files) EXPECT_TRUE(fs::exists(f)) << f;
}

// Exports asked for with the run go out as its components complete, and a run that keeps
// its values for the exports alone frees each component once its exports and the power sum
// are done with it: the files and the power check are still those of the kept record.
TEST_F(ModelTest, ExportsWrittenWithTheRunAreThoseOfItsRecord) {
  FillTe11();
  model.SetRunExports(ExportFormats::All());
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  const std::string vti = ReadFile(dir / "ote11test.vti"), ex = ReadFile(dir / "ote11test.ex.npy");
  const std::string power = PowerLine(model.LastPowerCheck());

  model.SetKeepLastRun(true);
  model.RunCalculation();
  ASSERT_TRUE(model.LastOutcome().Ok()) << model.LastOutcome().Message();
  ASSERT_TRUE(model.LastRun());
  const FieldRunRecord& run = *model.LastRun();
  EXPECT_EQ(power, PowerLine(model.LastPowerCheck()));
  EXPECT_EQ(vti, VtiContent(run));
  EXPECT_EQ(ex, NpyContent(run, run.components[0]));
  EXPECT_EQ(ReadFile(dir / "ote11test.vti"), vti);
}

TEST_F(ModelTest, TheModeChartOfTheBoxesSaysWhatIsWrong) {
  struct Case {
    const char* diameter;
    const char* frequency;
    const char* message;  // empty: a chart with modes
  };
  const Case cases[] = {
      {"", "10", "Type a number into Real WG Diameter (mm)."},
      {"30", " 1x ", "Frequency (GHz) is not a number: \"1x\"."},
      {"-3", "0", "Real WG Diameter (mm) must be above 0.\nFrequency (GHz) must be above 0."},
      {"30", "1", "No mode propagates at 1 GHz in a 30 mm guide: the lowest, TE11, needs at least 5.856626 GHz."},
      {"30", "10", ""},
  };
  for (const Case& c : cases) {
    model.SetText(Control::txtRealWGDiameter, c.diameter);
    model.SetText(Control::txtFrequency, c.frequency);
    const ModeChartView view = ModeChartOfBoxes(model);
    EXPECT_EQ(view.message, c.message) << c.diameter << " " << c.frequency;
    EXPECT_EQ(view.entries.empty(), *c.message != '\0') << c.diameter << " " << c.frequency;
  }
  EXPECT_EQ(ModeChartOfBoxes(model).guide.rfind("D = 30 mm, f = 10 GHz, \u03BB = 29.9793 mm: ", 0), 0u)
      << ModeChartOfBoxes(model).guide;
}

// A pick keeps the angular variant the label shows, but an m = 0 mode takes the variant with
// a field, and looks the eigenvalue up even when the numbers are already in their boxes (a
// hand-typed eigenvalue does not survive it).
TEST_F(ModelTest, APickedModeKeepsTheVariantAndTheTablesEigenvalue) {
  struct Case {
    const char* before;
    ModeFamily family;
    int m;
    const char* after;
  };
  const Case cases[] = {
      {"XTM", ModeFamily::TE, 1, "XTE"}, {"OTM", ModeFamily::TE, 2, "OTE"}, {"XTE", ModeFamily::TM, 1, "XTM"},
      {"XTM", ModeFamily::TE, 0, "OTE"}, {"OTE", ModeFamily::TM, 0, "XTM"}, {"XTM", ModeFamily::TM, 0, "XTM"},
      {"OTE", ModeFamily::TE, 0, "OTE"},
  };
  for (const Case& c : cases) {
    Pick(c.before);
    PickMode(model, c.family, c.m, 1);
    EXPECT_EQ(model.Text(Control::lblPolarizationResult), c.after) << c.before << " " << c.m;
  }
  Pick("XTM");
  model.SetText(Control::txtAzimuthalModeNumber, "0");
  model.SetText(Control::txtRadialModeNumber, "1");
  model.SetText(Control::txtEigenValueUmn, "3.9");
  PickMode(model, ModeFamily::TE, 0, 1);
  EXPECT_EQ(model.Text(Control::lblPolarizationResult), "OTE");
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "3.83170597020751");
  model.SetText(Control::txtEigenValueUmn, "3.9");
  PickMode(model, ModeFamily::TE, 0, 1);
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "3.83170597020751");
}

}  // namespace
}  // namespace tavora::testing
