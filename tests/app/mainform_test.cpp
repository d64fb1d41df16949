// The window's model driven as a user drives the window: start-up, the lookups that every
// mode change runs, New, and the wavelength button.
#include "app/mainform.h"

#include "model_fixture.h"
#include "modemath/eigenvalue.h"

namespace tavora::testing {
namespace {

// The first positive zero of the derivative of J1, to the 15 digits the eigenvalue box shows.
// Tests compare stored values with it for equality, so no digit may be dropped.
constexpr double kTe11 = 1.84118378134066;

TEST_F(ModelTest, StartsAsTheWindowLoads) {
  EXPECT_EQ(model.PolarizationList(), (std::vector<std::string>{"OTE", "OTM", "XTE", "XTM"}));
  for (int i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    // The combo already reads OTE although nothing has been picked, and two controls start with a
    // single blank instead of being empty.
    const char* expected = c == Control::cboPolarization                            ? "OTE"
                           : (c == Control::txtDistance || c == Control::lblCutoff) ? " "
                                                                                    : "";
    EXPECT_EQ(model.Text(c), expected) << ControlName(c);
  }
  const ParameterSet& p = model.Params();
  // Unset is a state of its own, different from the 0 and the empty string that New leaves in some
  // of these values.
  for (const Value* v : {&p.AzimuthalModeNumber, &p.RadialModeNumber, &p.Polarization, &p.EigenValueUmn,
                         &p.BesselResult, &p.Cutoff, &p.Beta}) {
    EXPECT_TRUE(v->IsUnset());
  }
  EXPECT_FALSE(model.Progress().drawing);
}

TEST_F(ModelTest, ALookupNeedsAPickNotTypedComboText) {
  Type(Control::txtAzimuthalModeNumber, "1");
  Type(Control::txtRadialModeNumber, "1");
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "") << "no pick yet: the label is empty";

  // The lookup takes its polarization from the result label, which a pick fills and typing in the
  // combo does not.
  model.SetText(Control::cboPolarization, "XTE");  // typed into the combo's edit field
  EXPECT_EQ(model.Text(Control::lblPolarizationResult), "");
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "");

  // Both mode numbers are already in their boxes, so the pick alone completes the mode and its
  // lookup fills the eigenvalue.
  Pick("OTE");
  EXPECT_EQ(model.Text(Control::cboPolarization), "OTE");
  EXPECT_EQ(model.Text(Control::lblPolarizationResult), "OTE");
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "1.84118378134066");
  EXPECT_EQ(model.Params().EigenValueUmn, Value(kTe11));
}

TEST_F(ModelTest, EveryKeystrokeInAModeNumberRunsALookup) {
  Pick("OTM");
  // The radial number goes in first, so that each prefix of the azimuthal number already makes a
  // complete mode.
  Type(Control::txtRadialModeNumber, "1");
  // The pick and the radial number may have changed the box too; the count below must start from
  // zero.
  observer.changes.clear();
  Type(Control::txtAzimuthalModeNumber, "12");
  // "1" looks up TM(1, 1), then "12" looks up TM(12, 1): two changes of the eigenvalue box.
  EXPECT_EQ(observer.CountChanges(Control::txtEigenValueUmn), 2);
  // The expected value comes straight from the table function, so the test does not depend on a
  // copied number.
  Value tm121;
  FindEigenValueUmn("OTM", 12, 1, tm121);
  EXPECT_EQ(model.Params().EigenValueUmn, tm121);
  EXPECT_EQ(model.Params().AzimuthalModeNumber, Value(12.0));
}

TEST_F(ModelTest, ATypedEigenvalueLastsUntilTheNextLookup) {
  Pick("OTE");
  model.SetText(Control::txtAzimuthalModeNumber, "1");
  model.SetText(Control::txtRadialModeNumber, "1");
  model.SetText(Control::txtEigenValueUmn, "2.5");
  // The refresh runs the lookup again for the unchanged mode 1,1. Since the table holds that mode,
  // its value replaces the typed 2.5.
  model.RefreshEigenValue();
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "1.84118378134066");
}

// The box never shows one mode's eigenvalue under another's numbers: a mode beyond the
// built-in table takes the wide table's value, and one that no table holds empties the box
// and says why, where the box used to keep the value of the mode shown before.
TEST_F(ModelTest, TheEigenvalueBoxNeverHoldsAnotherModesValue) {
  struct Case {
    const char* pol;
    const char* m;
    const char* n;
    const char* box;
    const char* message;  // in the progress box, or "" for none
  };
  const Case cases[] = {
      {"OTE", "28", "8", "60.10147963373113", ""},   // TE28,1 (30.4775...) was shown on the way
      {"XTM", "24", "21", "99.99434362404943", ""},  // the last zero below 100
      {"OTE", "28", "30", "", "TE28,30 has no eigenvalue below 100: type it"},
      {"OTM", "1", "0", "", "TM1,0 is no mode: n is a whole number from 1"},
      {"XTE", "1.5", "1", "", "TE1.5,1 is no mode: m is a whole number from 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pol) + c.m + "," + c.n);
    // A new model for each row keeps a value or message of the row before from passing as this
    // row's result.
    MainFormModel fresh;
    MainFormModel& m = fresh;
    // The box is first filled with the value of TE1,1, so that there is an old value which a
    // failed lookup could wrongly leave standing.
    m.PickPolarization(0);
    m.SetText(Control::txtAzimuthalModeNumber, "1");
    m.SetText(Control::txtRadialModeNumber, "1");
    // PickPolarization takes an index, so the row's text is first searched for in the list.
    for (int i = 0; i < 4; ++i) {
      if (m.PolarizationList()[static_cast<size_t>(i)] == c.pol) m.PickPolarization(i);
    }
    // Typed key by key, as a user does: the prefixes look their own modes up.
    for (const auto& [box, text] : {std::pair{Control::txtAzimuthalModeNumber, std::string(c.m)},
                                    std::pair{Control::txtRadialModeNumber, std::string(c.n)}}) {
      // For m = "28" the box receives "2" and then "28", so TE2,1 and TE28,1 are looked up before
      // n is typed.
      for (size_t k = 1; k <= text.size(); ++k) m.SetText(box, text.substr(0, k));
    }
    EXPECT_EQ(m.Text(Control::txtEigenValueUmn), c.box);
    // A missing message counts as an empty string, so rows with and without one share the same
    // comparison.
    const std::string shown = m.Progress().drawing ? m.Progress().drawing->text : "";
    EXPECT_EQ(shown, c.message);
    if (*c.box == '\0') {
      // What is typed for a mode without a value stays through a lookup of the same mode...
      m.SetText(Control::txtEigenValueUmn, "42.5");
      m.RefreshEigenValue();
      EXPECT_EQ(m.Text(Control::txtEigenValueUmn), "42.5");
      // ... and goes with the next mode.
      m.SetText(Control::txtAzimuthalModeNumber, "27");
      m.SetText(Control::txtAzimuthalModeNumber, "29");
      // Only a difference is checked, because the rows end differently: TE29,1 has a value of its
      // own, while TM29,0 is still no mode and leaves the box empty.
      EXPECT_NE(m.Text(Control::txtEigenValueUmn), "42.5");
    }
  }
}

TEST_F(ModelTest, NewEmptiesTheBoxesAndEditingThenBringsTheOldEigenvalueBack) {
  FillTe11();
  model.ComputeWavelengths();
  // The wavelength display must be filled before New runs, or its being empty afterwards would
  // show nothing. The value is pi times the diameter of 20 divided by 1.84118.
  ASSERT_EQ(model.Text(Control::lblCutoff), "34.12579");
  model.ClearInputs();
  for (int i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    EXPECT_EQ(model.Text(c), c == Control::cboPolarization ? "OTE" : "") << ControlName(c);
  }
  // Emptying a mode number box counts as an edit, so the stored number becomes 0 and not unset.
  EXPECT_EQ(model.Params().AzimuthalModeNumber, Value(0.0));
  EXPECT_EQ(model.Params().RadialModeNumber, Value(0.0));
  EXPECT_EQ(model.Params().Polarization, Value(""));
  EXPECT_EQ(model.Params().EigenValueUmn, Value(kTe11)) << "New empties controls only";

  // The polarization is empty after New, so this edit brings back the number still held in the
  // parameters.
  model.SetText(Control::txtAzimuthalModeNumber, "3");
  EXPECT_EQ(model.Text(Control::txtEigenValueUmn), "1.84118378134066");
}

TEST_F(ModelTest, OnlyDiameterFrequencyAndEigenvalueEditsClearTheWavelengthDisplay) {
  FillTe11();
  // The cutoff is pi times the diameter over the eigenvalue, and the free-space wavelength is
  // 299.793 over the frequency. Only edits of those three inputs make the displayed wavelengths
  // out of date.
  const struct {
    Control box;
    bool clears;
  } cases[] = {
      // clang-format off
      {Control::txtPhase, false},        {Control::txtDistance, false},       {Control::txtScreenSize, false},
      {Control::txtWGRadius, false},     {Control::txtWGCenterX, false},      {Control::txtWGCenterY, false},
      {Control::txtSubName, false},      {Control::txtRealWGDiameter, true},  {Control::txtFrequency, true},
      {Control::txtEigenValueUmn, true},
      // clang-format on
  };
  for (const auto& c : cases) {
    // Each round fills the display anew, because the row before may have cleared it or altered one
    // of the inputs.
    model.SetText(Control::txtRealWGDiameter, "20");
    model.SetText(Control::txtFrequency, "10");
    model.RefreshEigenValue();
    model.ComputeWavelengths();
    // The message is drawn after the computation and just before the edit, so its absence below
    // can only come from the edit.
    model.ShowMessage("something drawn");
    const std::string before = model.Text(c.box);
    model.SetText(c.box, before + "1");
    EXPECT_EQ(model.Text(Control::lblCutoff).empty(), c.clears) << ControlName(c.box);
    EXPECT_EQ(model.Text(Control::lblWGwavelength).empty(), c.clears) << ControlName(c.box);
    EXPECT_EQ(!model.Progress().drawing, c.clears) << ControlName(c.box);
    // The old text goes back so that the appended digit does not reach the next row.
    model.SetText(c.box, before);
  }
}

TEST_F(ModelTest, WavelengthsOfAPropagatingAndACutOffMode) {
  FillTe11();
  model.ComputeWavelengths();
  // At 10 GHz the free-space wavelength is 29.9793, below the cutoff of 34.12579, so the mode
  // propagates. The guide wavelength is 1 / sqrt(1/29.9793² - 1/34.12579²) = 62.7506, and beta is
  // 2 pi over that, 0.10013.
  EXPECT_EQ(model.Text(Control::lblCutoff), "34.12579");
  EXPECT_EQ(model.Text(Control::lblWGwavelength), "62.75056");
  EXPECT_EQ(model.WGWavelengthColour(), kBlack);
  EXPECT_EQ(model.Params().FreeSpaceWavelength, Value(299.793 / 10));
  EXPECT_NEAR(model.Params().Beta.Number(), 0.1001296, 5e-8);
  // These copies are taken at 10 GHz to show that the evanescent case below leaves both stored
  // values as they were.
  const Value beta = model.Params().Beta;
  const Value wg = model.Params().WGWavelength;

  // Halving the frequency doubles the free-space wavelength to 59.9586, now above the cutoff. The
  // cutoff itself does not depend on the frequency and keeps its value.
  model.SetText(Control::txtFrequency, "5");
  model.ComputeWavelengths();
  EXPECT_EQ(model.Text(Control::lblWGwavelength), "Evanecent Wave");
  EXPECT_EQ(model.WGWavelengthColour(), kEvanescentBlue);
  EXPECT_EQ(model.Text(Control::lblCutoff), "34.12579");
  EXPECT_EQ(model.Params().Beta, beta);
  EXPECT_EQ(model.Params().WGWavelength, wg);
}

TEST_F(ModelTest, TheWavelengthButtonAbandonsSilentlyAtTheFirstFailure) {
  FillTe11();
  model.SetText(Control::txtFrequency, " ");  // passes the emptiness test, is no number
  model.ComputeWavelengths();
  // The expected value uses the same rounded pi as the model; a more exact one would break the
  // equality. The cutoff is computed before the frequency is needed, which is why it is stored
  // although the run fails.
  EXPECT_EQ(model.Params().Cutoff, Value((3.141592654 * 20) / kTe11)) << "the new cutoff stays stored";
  EXPECT_TRUE(model.Params().FreeSpaceWavelength.IsUnset());
  EXPECT_EQ(model.Text(Control::lblCutoff), "");
  EXPECT_FALSE(model.Progress().drawing) << "no message";

  model.SetText(Control::txtFrequency, "");
  model.SetText(Control::txtEigenValueUmn, "");
  // The frequency is valid again, so the empty eigenvalue is the only thing left that can stop the
  // computation.
  model.SetText(Control::txtFrequency, "10");
  model.ComputeWavelengths();  // an empty eigenvalue box fails at the cutoff
  EXPECT_TRUE(model.Params().FreeSpaceWavelength.IsUnset());
  EXPECT_EQ(model.Text(Control::lblCutoff), "");

  // The eigenvalue is the divisor of the cutoff, so 0 has to stop the run there. The free-space
  // wavelength, which comes next, is still unset.
  model.SetText(Control::txtEigenValueUmn, "0");
  model.ComputeWavelengths();
  EXPECT_TRUE(model.Params().FreeSpaceWavelength.IsUnset());
}

TEST_F(ModelTest, EqualCutoffAndFreeSpaceWavelengthChangesNoLabel) {
  model.SetText(Control::txtRealWGDiameter, "20");
  model.SetText(Control::txtFrequency, "4.5");
  model.SetText(Control::txtEigenValueUmn, "0.943128554902883");  // (π × 20) / u == 299.793 / 4.5 exactly
  // The marker is written after the three inputs, since editing any of them empties this label.
  model.SetText(Control::lblCutoff, "old");
  model.ComputeWavelengths();
  // Equality is neither the propagating nor the evanescent case, so no label is written and beta
  // is not computed.
  EXPECT_EQ(model.Params().Cutoff, model.Params().FreeSpaceWavelength);
  EXPECT_EQ(model.Text(Control::lblCutoff), "old");
  EXPECT_EQ(model.Text(Control::lblWGwavelength), "");
  EXPECT_TRUE(model.Params().Beta.IsUnset());
}

TEST_F(ModelTest, ToolbarKeysMenuAndShellCommands) {
  FillTe11();
  model.ToolbarButton("Make");
  EXPECT_EQ(model.Text(Control::txtOpenNewFile), "ote11test.pfc");
  const std::vector<std::string> before = Texts();
  // Keys are matched with their case: "new" does nothing here, while "New" below empties the
  // boxes.
  for (const char* key : {"", "Unknown", "new"}) model.ToolbarButton(key);
  EXPECT_EQ(Texts(), before) << "a gap or an unknown key does nothing";

  model.ToolbarButton("Help");
  model.OpenHelp();
  model.ShowAbout();
  model.Quit();
  // The toolbar's Help key and the menu command reach the same shell call, so it is counted twice.
  EXPECT_EQ(shell.help, 2);
  EXPECT_EQ(shell.about, 1);
  EXPECT_EQ(shell.quit, 1);

  model.ToolbarButton("New");
  EXPECT_EQ(model.Text(Control::txtSubName), "");
}

TEST_F(ModelTest, ProgressTextAndBar) {
  // A cutoff above the free-space wavelength selects the propagating text: polarization, component
  // and percentage.
  model.Params().Cutoff = 2.0;
  model.Params().FreeSpaceWavelength = 1.0;
  model.Params().Polarization = "XTM";
  model.Params().ComponentName = "HY";
  model.SetProgressColour(Rgb{0, 0, 255});
  // Halves round up: 12.5 gives 13, where rounding to even would give 12. The stored percentage
  // stays unrounded for the bar.
  const struct {
    double percent;
    const char* text;
  } cases[] = {{50, "XTMHY 50%"}, {12.5, "XTMHY 13%"}, {37.5, "XTMHY 38%"}, {99.6, "XTMHY 100%"}, {0, "XTMHY 0%"}};
  for (const auto& c : cases) {
    model.ShowProgress(c.percent);
    ASSERT_TRUE(model.Progress().drawing);
    EXPECT_EQ(model.Progress().drawing->text, c.text);
    EXPECT_EQ(model.Progress().drawing->percent, c.percent);
    EXPECT_EQ(model.Progress().drawing->colour, (Rgb{0, 0, 255}));
  }

  // With the cutoff at 0.5 and the wavelength at 1 the mode is evanescent, and the text carries no
  // percentage.
  model.Params().Cutoff = 0.5;
  model.ShowProgress(0);
  EXPECT_EQ(model.Progress().drawing->text, "Evanecent Wave");
  model.Params().Cutoff = 1.0;
  model.ShowProgress(40);
  EXPECT_EQ(model.Progress().drawing->text, "") << "λc equal to λ: the bar only";
  model.ClearProgress();
  EXPECT_FALSE(model.Progress().drawing);
}

// A refused Calculation's red message names the box at fault; once the user edits that box
// the message no longer describes the boxes and goes, while an edit of another box leaves it.
TEST_F(ModelTest, ARedMessageGoesWithAnEditOfTheBoxItNames) {
  struct Case {
    Control box;
    const char* bad;
    const char* message;
    Control other;  // an edit here leaves the message
  };
  const Case cases[] = {
      {Control::txtScreenSize, "1", "Screen Size must be 2 to 32768", Control::txtWGRadius},
      {Control::txtWGRadius, "-1", "WG Radius must be positive", Control::txtScreenSize},
      {Control::txtPhase, "x", "Phase is not a number", Control::txtDistance},
      {Control::txtDistance, "x", "Distance is not a number", Control::txtPhase},
      {Control::txtWGCenterX, "1e999", "WG Center X is out of range", Control::txtWGCenterY},
  };
  for (const Case& c : cases) {
    FillTe11();
    // The valid text is kept before it is overwritten, because typing it back is the correction
    // tested at the end of the round.
    const std::string good = model.Text(c.box);
    Type(c.box, c.bad);
    model.RunCalculation();
    ASSERT_TRUE(model.Progress().drawing) << c.message;
    ASSERT_EQ(model.Progress().drawing->text, c.message);
    const std::string otherText = model.Text(c.other);
    // The other box is changed and then restored: these edits must leave the message, and the box
    // ends as it was.
    Type(c.other, otherText + "0");
    Type(c.other, otherText);
    ASSERT_TRUE(model.Progress().drawing) << c.message << ": gone with an edit of another box";
    EXPECT_EQ(model.Progress().drawing->text, c.message);
    Type(c.box, good);
    EXPECT_FALSE(model.Progress().drawing) << c.message << ": stays after its box was corrected";
    // A failed expectation does not end the loop, so the message is removed here to keep it out of
    // the next row.
    model.ClearProgress();
  }
  // A black report is no fault of a box: an edit leaves it.
  FillTe11();
  // The report contains the name of the very box edited next, so matching the name alone would
  // remove it. Its black colour is what keeps it.
  model.ShowMessage("Screen Size report", kBlack);
  Type(Control::txtScreenSize, "17");
  EXPECT_TRUE(model.Progress().drawing);
}

}  // namespace
}  // namespace tavora::testing
