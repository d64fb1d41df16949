#pragma once
// The mode chart of the window's boxes and the pick of one of its modes into the boxes:
// the rules the window's Mode Chart shows and follows, free of any toolkit.

#include <string>
#include <vector>

#include "app/mainform.h"
#include "modemath/modechart.h"

namespace tavora {

// The chart of the propagating modes in the guide of the diameter and frequency boxes, read as
// strict numbers above 0, by falling cutoff wavelength.
struct ModeChartView {
  // "D = 30 mm, f = 10 GHz, λ = 29.9793 mm: 3 propagating, by falling cutoff wavelength";
  // empty when the boxes give no guide.
  std::string guide;
  // Why the chart is empty, shown in the chart's place: one line per box at fault (a guide
  // line that is empty tells these, shown in red), or how far the guide is from any
  // propagation; empty when it has modes.
  std::string message;
  std::vector<ModeChartEntry> entries;
};
ModeChartView ModeChartOfBoxes(const MainFormModel& model);

// A wavelength or frequency as the window's wavelength labels show it: single precision, seven
// digits (the full number where it does not fit).
std::string ChartNumberText(double v);

// What the user does to pick a mode of family with numbers m and n into the window: picks the
// polarization of that family in the list, keeping the angular variant (O or X) the label
// shows, O when it shows none, except for m = 0, which takes the variant whose maps are not
// zero (XTM for TM0n, OTE for TE0n); types m and n into their boxes; and looks the eigenvalue
// up, so the box holds the table's value even when the boxes held these numbers already.
void PickMode(MainFormModel& model, ModeFamily family, int m, int n);

}  // namespace tavora
