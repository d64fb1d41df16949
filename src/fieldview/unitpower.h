#pragma once
// The unit-power self-check. The maps are normalised so that the power through the guide,
// the integral of Re(E x H*) . z over the cross-section, is 1 W. On the grid it is the cell
// area times the sum over the points of Re(EX conj(HY) - EY conj(HX)); the points outside
// the guide hold 0 and add nothing.

#include <string>

#include "fieldview/fieldrecord.h"

namespace tavora {

// cell^2 * sum of Re(EX conj(HY) - EY conj(HX)), cell = D / (2 R) mm, summed in double.
double UnitPower(const FieldRunRecord& record);

struct UnitPowerCheck {
  double power = 0;
  bool ok = false;      // |power - 1| <= 0.01
  bool fitsOnScreen = false;  // the circle of radius R around (Cx, Cy) lies within 0 .. N - 1
  // One line: "unit power: 1.0012 (within 1%)", or "unit power: 0.9713 (off by 2.9%): ..."
  // with the likely cause: the guide does not fit inside the screen, or the grid is too
  // coarse for m.
  std::string text;
};

UnitPowerCheck CheckUnitPower(const FieldRunRecord& record);

}  // namespace tavora
