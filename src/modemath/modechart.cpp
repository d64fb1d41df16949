#include "modemath/modechart.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modemath/wavelengths.h"

namespace tavora {
namespace {

std::string DegeneratePartner(ModeFamily family, const EigenRow& row) {
  if (family == ModeFamily::TE && row.m == 0) return "TM1" + std::to_string(row.n);
  if (family == ModeFamily::TM && row.m == 1) return "TE0" + std::to_string(row.n);
  return "";
}

}  // namespace

const char* ModeFamilyName(ModeFamily family) { return family == ModeFamily::TE ? "TE" : "TM"; }

std::vector<ModeChartEntry> ModeChart(double diameterMm, double frequencyGhz, bool propagatingOnly,
                                      ModeChartOrder order) {
  const double lambda = FreeSpaceWavelengthMm(frequencyGhz);
  std::vector<ModeChartEntry> chart;
  for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    for (const EigenRow& row : EigenRows(family)) {
      const double cutoff = CutoffWavelengthMm(diameterMm, row.u);
      const bool propagates = !(cutoff < lambda);
      if (propagatingOnly && !propagates) continue;
      // Exactly at cutoff the mode counts, with no (an unbounded) guide wavelength.
      const std::optional<double> guide = cutoff > lambda ? GuideWavelengthMm(lambda, cutoff) : std::nullopt;
      chart.push_back(ModeChartEntry{family, row, cutoff, guide, propagates, CutoffFrequencyGHz(cutoff),
                                     DegeneratePartner(family, row)});
    }
  }
  // Falling cutoff wavelength is rising eigenvalue.
  if (order == ModeChartOrder::FallingCutoff) {
    std::stable_sort(chart.begin(), chart.end(),
                     [](const ModeChartEntry& a, const ModeChartEntry& b) { return a.row.u < b.row.u; });
  }
  return chart;
}

}  // namespace tavora
