/*
 * Turns the stored eigenvalues of the TE and TM modes into chart entries for one diameter and
 * frequency. Each row gets its cutoff first; that decides whether it is kept and which of the
 * optional values are filled, and the list is sorted last if asked. PropagatingModes builds its
 * basis from this chart, so the order here also decides which modes its limit cuts off.
 */
#include "modemath/modechart.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modemath/wavelengths.h"
#include "modemath/widetable.h"

namespace tavora {
namespace {

// Only the first index changes between partners and n carries over: TE02 gives "TM12", and TM12
// gives "TE02".
std::string DegeneratePartner(ModeFamily family, const EigenRow& row) {
  if (family == ModeFamily::TE && row.m == 0) return "TM1" + std::to_string(row.n);
  if (family == ModeFamily::TM && row.m == 1) return "TE0" + std::to_string(row.n);
  return "";
}

}  // namespace

const char* ModeFamilyName(ModeFamily family) { return family == ModeFamily::TE ? "TE" : "TM"; }

std::vector<ModeChartEntry> ModeChart(double diameterMm, double frequencyGhz, bool propagatingOnly,
                                      ModeChartOrder order, const ModeChartOptions& options) {
  const double lambda = FreeSpaceWavelengthMm(frequencyGhz);
  std::vector<ModeChartEntry> chart;
  // TE goes first: this is the table order, and the stable sort below relies on it for ties.
  for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    const std::span<const EigenRow> rows =
        options.table == ModeChartTable::Wide ? WideEigenRows(family) : EigenRows(family);
    for (const EigenRow& row : rows) {
      const double cutoff = CutoffWavelengthMm(diameterMm, row.u);
      const bool propagates = !(cutoff < lambda);
      if (propagatingOnly && !propagates) continue;
      // Exactly at cutoff the mode counts, with no (an unbounded) guide wavelength.
      const std::optional<double> guide = cutoff > lambda ? GuideWavelengthMm(lambda, cutoff) : std::nullopt;
      ModeChartEntry entry;
      entry.family = family;
      entry.row = row;
      entry.cutoffMm = cutoff;
      entry.guideMm = guide;
      entry.propagates = propagates;
      entry.cutoffGhz = CutoffFrequencyGHz(cutoff);
      entry.degenerate = DegeneratePartner(family, row);
      // The lookup is needed only for wide rows, as a row read from the built-in table is in it by
      // definition.
      entry.builtIn = options.table == ModeChartTable::BuiltIn || InBuiltInTable(family, row.m, row.n);
      entry.causticMm = CausticRadiusMm(row.m, row.u, diameterMm);
      if (propagates) {
        entry.attenuationDbPerM =
            WallAttenuationDbPerM(family, row.m, row.u, diameterMm, frequencyGhz, options.conductivitySPerM);
        entry.brillouinDeg = BrillouinAngleDeg(row.u, diameterMm, frequencyGhz);
      }
      chart.push_back(std::move(entry));
    }
  }
  // Falling cutoff wavelength is rising eigenvalue.
  if (order == ModeChartOrder::FallingCutoff) {
    // Comparing u avoids the rounding of the computed cutoffs, so partners stored with the same u
    // tie exactly and stay TE before TM.
    std::stable_sort(chart.begin(), chart.end(),
                     [](const ModeChartEntry& a, const ModeChartEntry& b) { return a.row.u < b.row.u; });
  }
  return chart;
}

}  // namespace tavora
