#pragma once
// The mode chart of the window's boxes and the pick of one of its modes into the boxes:
// the rules the window's Mode Chart shows and follows, free of any toolkit.

#include <optional>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "modemath/modechart.h"

namespace tavora {

// What the chart shows beside the boxes: the built-in table (zeros below 50) or every mode up
// to u = 100, and the wall's conductivity in S/m as typed into the chart, for the attenuation.
struct ModeChartChoice {
  bool allModes = false;
  std::string conductivity = "5.8e7";  // annealed copper
};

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
// A conductivity that is no strict number above 0 is a fault like a box's.
ModeChartView ModeChartOfBoxes(const MainFormModel& model, const ModeChartChoice& choice = {});

// A wavelength or frequency as the window's wavelength labels show it: single precision, seven
// digits (the full number where it does not fit).
std::string ChartNumberText(double v);

// What the user does to pick a mode of family with numbers m and n into the window: picks the
// polarization of that family in the list, keeping the angular variant (O or X) the label
// shows, O when it shows none, except for m = 0, which takes the variant whose maps are not
// zero (XTM for TM0n, OTE for TE0n); types m and n into their boxes; and looks the eigenvalue
// up, so the box holds the tables' value (the built-in row, else the wide one's, u up to 100)
// even when the boxes held these numbers already.
void PickMode(MainFormModel& model, ModeFamily family, int m, int n);

// The pick of a chart row, and the same pick named by family and numbers alone (a recorded or
// scripted chart pick).
void PickChartEntry(MainFormModel& model, const ModeChartEntry& entry);
void PickChartMode(MainFormModel& model, ModeFamily family, int m, int n);

}  // namespace tavora
