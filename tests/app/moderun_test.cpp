// A run entered as numbers derives the inputs that the window's Calculation derives from
// boxes holding the same numbers, to the last bit, or refuses it with the window's message.
#include "app/moderun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>

#include "app/mainform.h"
#include "common/numtext.h"
#include "support/scratch.h"

namespace tavora::testing {
namespace {

struct Case {
  const char* name;
  ModeRequest request;
  const char* eigenText;  // typed into the eigenvalue box last, or null
  const char* refusal;    // the start of the message when both refuse, or null
};

// The base request that the cases vary. The centre 7.5 is the middle of 16 points counted 0 to 15.
// TE11 in a 20 mm guide is cut off below about 8.8 GHz, so 10 GHz propagates.
ModeRequest Te11() {
  ModeRequest r;
  r.polarization = "OTE";
  r.m = 1;
  r.n = 1;
  r.diameterMm = 20;
  r.frequencyGHz = 10;
  r.screenSize = 16;
  r.radius = 7.5;
  r.centerX = 7.5;
  r.centerY = 7.5;
  r.phaseDeg = 30;
  r.distanceMm = 10;
  r.subName = "Test";
  return r;
}

// Each call starts from a fresh TE11 request, so one case's change cannot reach the next. The
// change must take its argument by reference, or it would alter a copy and be lost.
template <typename Change>
ModeRequest With(Change change) {
  ModeRequest r = Te11();
  change(r);
  return r;
}

// The window: the mode picked, every box given the number's exact text, Calculation.
std::variant<FieldRunInputs, std::string> ThroughTheWindow(const ModeRequest& r, const char* eigenText,
                                                           const std::filesystem::path& dir) {
  // A new model for each call, so that no box keeps a value from the case before.
  MainFormModel model;
  model.SetWorkingDirectory(dir);
  model.SetKeepLastRun(true);
  const auto& list = model.PolarizationList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == r.polarization) model.PickPolarization(static_cast<int>(i));
  }
  const std::pair<Control, double> boxes[] = {
      {Control::txtAzimuthalModeNumber, r.m},  {Control::txtRadialModeNumber, r.n},
      {Control::txtFrequency, r.frequencyGHz}, {Control::txtRealWGDiameter, r.diameterMm},
      {Control::txtScreenSize, r.screenSize},  {Control::txtWGRadius, r.radius},
      {Control::txtWGCenterX, r.centerX},      {Control::txtWGCenterY, r.centerY},
      {Control::txtPhase, r.phaseDeg},         {Control::txtDistance, r.distanceMm},
  };
  for (const auto& [box, v] : boxes) model.SetText(box, ExactNumberText(v));
  model.SetText(Control::txtSubName, r.subName);
  // Typed after the mode and the dimensions, so that no later box change can overwrite it; null
  // leaves whatever the model holds for the mode.
  if (eigenText) model.SetText(Control::txtEigenValueUmn, eigenText);
  model.RunCalculation();
  // The variant's type carries the verdict: a string is a refusal, inputs are a success, and
  // LastRun() is read only after a success.
  if (!model.LastOutcome().Ok()) return model.LastOutcome().Message();
  return model.LastRun()->inputs;
}

TEST(ModeRun, DerivesTheWindowsInputsOrItsRefusal) {
  // Cut-off is c u / (pi D). TE28,8 has u = 60.10, which in 20 mm gives about 287 GHz, hence the
  // 300 GHz. XTE0,1 has u = 3.83, about 18 GHz, so at 30 GHz its refusal is for the zero field and
  // not for cut-off. The 17-digit case takes the double next above 10 and the sum 0.1 + 0.2, which
  // is not 0.3: shorter texts would lose both.
  const Case cases[] = {
      {"TE11", Te11(), nullptr, nullptr},
      {"XTM24,2 at a negative distance", With([](ModeRequest& r) {
         r.polarization = "XTM", r.m = 24, r.n = 2, r.diameterMm = 154.91, r.frequencyGHz = 29.2112;
         r.screenSize = 90, r.radius = 44.5, r.centerX = 44.5, r.centerY = 85.234, r.distanceMm = -3.5;
       }),
       nullptr, nullptr},
      {"TE28,8 from the wide table", With([](ModeRequest& r) { r.m = 28, r.n = 8, r.frequencyGHz = 300; }), nullptr,
       nullptr},
      {"17 digits", With([](ModeRequest& r) { r.frequencyGHz = 10.000000000000002, r.phaseDeg = 0.1 + 0.2; }), nullptr,
       nullptr},
      {"typed beyond the tables", With([](ModeRequest& r) {
         // The eigenvalue goes in as a number here and as the text "99.75" to the window. The 200
         // mm guide puts the cut-off near 48 GHz; in 20 mm it would be 476 GHz and the run would
         // be refused.
         r.m = 99, r.eigenValue = 99.75, r.diameterMm = 200, r.frequencyGHz = 100, r.phaseDeg = -45;
       }),
       "99.75", nullptr},
      {"cut off", With([](ModeRequest& r) { r.frequencyGHz = 5; }), nullptr, "Evanecent Wave"},
      {"no eigenvalue", With([](ModeRequest& r) { r.m = 99; }), nullptr, "TE99,1 has no eigenvalue below 100"},
      {"zero field", With([](ModeRequest& r) { r.polarization = "XTE", r.m = 0, r.frequencyGHz = 30; }), nullptr,
       "XTE with m = 0 is zero everywhere"},
      {"radius", With([](ModeRequest& r) { r.radius = -2; }), nullptr, "WG Radius must be positive"},
  };
  TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto typed = InputsOfMode(c.request, "eigen=");
    const auto window = ThroughTheWindow(c.request, c.eigenText, scratch.path());
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<Failure>(typed));
      ASSERT_TRUE(std::holds_alternative<std::string>(window));
      EXPECT_EQ(std::get<Failure>(typed).message, std::get<std::string>(window));
      // A search with rfind from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(std::get<std::string>(window).rfind(c.refusal, 0), 0u) << std::get<std::string>(window);
      continue;
    }
    // The failure texts read the variant's other alternative, which is valid because the streamed
    // part is evaluated only when the check fails.
    ASSERT_TRUE(std::holds_alternative<FieldRunInputs>(window)) << std::get<std::string>(window);
    ASSERT_TRUE(std::holds_alternative<FieldRunInputs>(typed)) << std::get<Failure>(typed).message;
    const FieldRunInputs& a = std::get<FieldRunInputs>(typed);
    const FieldRunInputs& b = std::get<FieldRunInputs>(window);
    // Bit for bit: the same doubles, not merely close ones.
    const double pairs[][2] = {{a.m, b.m},
                               {a.n, b.n},
                               {a.u, b.u},
                               {a.diameterMm, b.diameterMm},
                               {a.frequencyGHz, b.frequencyGHz},
                               {a.radius, b.radius},
                               {a.centerX, b.centerX},
                               {a.centerY, b.centerY},
                               {a.screenSize, b.screenSize},
                               {a.phaseCos, b.phaseCos},
                               {a.phaseSin, b.phaseSin}};
    // Comparing bytes also tells 0.0 from -0.0, which == would call equal.
    for (const auto& p : pairs) EXPECT_EQ(std::memcmp(&p[0], &p[1], sizeof(double)), 0) << p[0] << " " << p[1];
    EXPECT_EQ(a.polarization, b.polarization);
    EXPECT_EQ(a.fileNameText, b.fileNameText);
  }
}

// 1.9 contradicts the table and is refused instead of being dropped unnoticed; the tabulated value
// itself passes. The second argument is the name that the message gives to the eigenvalue option.
TEST(ModeRun, ATypedEigenvalueOverATabulatedOneIsRefused) {
  ModeRequest r = Te11();
  r.eigenValue = 1.9;
  const auto typed = InputsOfMode(r, "eigen=");
  ASSERT_TRUE(std::holds_alternative<Failure>(typed));
  EXPECT_EQ(std::get<Failure>(typed).message,
            "TE1,1 is tabulated (u = 1.84118378134066); eigen= applies to modes beyond the table");
  r.eigenValue = 1.84118378134066;
  EXPECT_TRUE(std::holds_alternative<FieldRunInputs>(InputsOfMode(r, "eigen=")));
}

}  // namespace
}  // namespace tavora::testing
