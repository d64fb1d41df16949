#include "app/modepick.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/numtext.h"
#include "common/polarization.h"
#include "modemath/wavelengths.h"
#include "modemath/widetable.h"

namespace tavora {
namespace {

// A box's strict number above 0, or a line that says what is wrong with it; the name is the
// box's label.
std::optional<double> TextNumber(const std::string& text, const std::string& name, std::vector<std::string>& problems) {
  const std::optional<double> v = StrictNumber(text);
  if (!v) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    const std::string shown =
        first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\r\n\v\f") + 1 - first);
    problems.push_back(shown.empty() ? "Type a number into " + name + "."
                                     : name + " is not a number: \"" + shown + "\".");
  } else if (!(*v > 0.0)) {
    problems.push_back(name + " must be above 0.");
  } else {
    return v;
  }
  return std::nullopt;
}

std::optional<double> BoxNumber(const MainFormModel& model, Control c, const std::string& name,
                                std::vector<std::string>& problems) {
  return TextNumber(model.Text(c), name, problems);
}

}  // namespace

std::string ChartNumberText(double v) {
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return ShortNumberText(v);
  return SingleNumberText(static_cast<float>(v));
}

ModeChartView ModeChartOfBoxes(const MainFormModel& model, const ModeChartChoice& choice) {
  ModeChartView view;
  std::vector<std::string> problems;
  const std::optional<double> d = BoxNumber(model, Control::txtRealWGDiameter, "Real WG Diameter (mm)", problems);
  const std::optional<double> f = BoxNumber(model, Control::txtFrequency, "Frequency (GHz)", problems);
  const std::optional<double> sigma = TextNumber(choice.conductivity, "Conductivity (S/m)", problems);
  if (!d || !f || !sigma) {
    for (const std::string& p : problems) view.message += (view.message.empty() ? "" : "\n") + p;
    return view;
  }
  ModeChartOptions options;
  options.table = choice.allModes ? ModeChartTable::Wide : ModeChartTable::BuiltIn;
  options.conductivitySPerM = *sigma;
  view.entries = ModeChart(*d, *f, true, ModeChartOrder::FallingCutoff, options);
  view.guide = "D = " + ShortNumberText(*d) + " mm, f = " + ShortNumberText(*f) +
               " GHz, \u03BB = " + ChartNumberText(FreeSpaceWavelengthMm(*f)) +
               " mm: " + std::to_string(view.entries.size()) + " propagating, by falling cutoff wavelength" +
               (choice.allModes ? ", every mode up to u = 100" : "");
  if (view.entries.empty()) {
    // The lowest mode of the guide tells how far the frequency is from any propagation.
    const ModeChartEntry lowest = ModeChart(*d, *f, false, ModeChartOrder::FallingCutoff, options).front();
    view.message = "No mode propagates at " + ShortNumberText(*f) + " GHz in a " + ShortNumberText(*d) +
                   " mm guide: the lowest, " + ModeFamilyName(lowest.family) + std::to_string(lowest.row.m) +
                   std::to_string(lowest.row.n) + ", needs at least " + ChartNumberText(lowest.cutoffGhz) + " GHz.";
  }
  return view;
}

void PickMode(MainFormModel& model, ModeFamily family, int m, int n) {
  const std::string& label = model.Text(Control::lblPolarizationResult);
  AngularVariant variant = !label.empty() && label[0] == 'X' ? AngularVariant::X : AngularVariant::O;
  // An m = 0 mode has no angular variation: one of its two variants is zero everywhere, so
  // the pick takes the one with a field, XTM for TM0n and OTE for TE0n.
  if (m == 0) variant = family == ModeFamily::TM ? AngularVariant::X : AngularVariant::O;
  const std::string_view code = PolarizationCode(family, variant);
  const std::vector<std::string>& list = model.PolarizationList();
  const auto entry = std::find(list.begin(), list.end(), code);
  if (entry != list.end()) model.PickPolarization(static_cast<int>(entry - list.begin()));
  model.SetText(Control::txtAzimuthalModeNumber, std::to_string(m));
  model.SetText(Control::txtRadialModeNumber, std::to_string(n));
  // Each change above looked the eigenvalue up; when none changed, a value typed into its box
  // by hand would stay, so look it up once more (a no-op otherwise).
  model.RefreshEigenValue();
}

void PickChartEntry(MainFormModel& model, const ModeChartEntry& entry) {
  PickMode(model, entry.family, entry.row.m, entry.row.n);
}

void PickChartMode(MainFormModel& model, ModeFamily family, int m, int n) { PickMode(model, family, m, n); }

}  // namespace tavora
