#include "modemath/modechart.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavora {
namespace {

// The wavelength step's constants.
constexpr double kPi = 3.141592654;
constexpr double kLightSpeedMmGHz = 299.793;

std::string DegeneratePartner(ModeFamily family, const EigenRow& row) {
  if (family == ModeFamily::TE && row.m == 0) return "TM1" + std::to_string(row.n);
  if (family == ModeFamily::TM && row.m == 1) return "TE0" + std::to_string(row.n);
  return "";
}

}  // namespace

const char* ModeFamilyName(ModeFamily family) { return family == ModeFamily::TE ? "TE" : "TM"; }

std::vector<ModeChartEntry> ModeChart(double diameterMm, double frequencyGhz, bool propagatingOnly,
                                      ModeChartOrder order) {
  const double lambda = kLightSpeedMmGHz / frequencyGhz;
  std::vector<ModeChartEntry> chart;
  for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    for (const EigenRow& row : EigenRows(family)) {
      const double cutoff = (kPi * diameterMm) / row.u;
      const bool propagates = !(cutoff < lambda);
      if (propagatingOnly && !propagates) continue;
      std::optional<double> guide;
      if (cutoff > lambda) {
        const double ratio = lambda / cutoff;
        guide = lambda / std::sqrt(1.0 - ratio * ratio);
      }
      chart.push_back(ModeChartEntry{family, row, cutoff, guide, propagates, kLightSpeedMmGHz / cutoff,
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
