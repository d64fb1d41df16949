#pragma once
// The five components of one run's mode at any point of the guide's cross-section, from the
// generators' own point formulas (formula.h), for a caller that needs the fields off the
// grid: a finite-difference source wants EX at (i + 1/2, j) and EY at (i, j + 1/2), where
// interpolating the maps would meet the zeros outside the wall.
//
// A point is given by its offsets (dx, dy) from the axis in grid cells, the generators' own
// dx = i - Cx and dy = j - Cy, so that a grid point is evaluated from exactly the numbers its
// generator used. Two values are offered:
//
//   - At: the formula in double: the two terms of orders m - 1 and m + 1 (or the one of
//     order m) taken with the same operations in the same order as the generators, then
//     combined in double instead of single precision, times the time-phase factor. It differs
//     from the maps by their single-precision roundings and the files' 7 significant digits:
//     by less than 1e-6 of the component's largest value.
//   - AsFiles: the generators' own single-precision grid value (TransverseValue,
//     LongitudinalValue) and the numbers the field file's text of it reads back as
//     (ReadBackColumn): at a grid point, the maps' value bit for bit.
//
// One difference from a run: where BesselJ has no value to give (an order above the
// recurrence's start order, J_m(x) of a high m near the axis, below 1e-9), a run's calls hand
// on the value a previous call left in the shared slot; a single point has no previous call,
// and takes 0, the value those orders have to the recurrence's accuracy. Outside the wall
// (r > R, the generators' test) every component is 0, as in the maps.

#include <array>
#include <complex>
#include <optional>
#include <span>
#include <string>

#include "fieldmap/formula.h"
#include "fieldmap/runinputs.h"

namespace tavora {

class PointField {
 public:
  // The mode of a run's inputs (its polarization, m, u, D, f, R and phase factor; the grid's
  // size and centre are not used: the point is given from the axis). Nothing when the inputs
  // give no finite mode constants (a mode at or below cutoff, an unknown polarization).
  static std::optional<PointField> Of(const FieldRunInputs& in);

  // The components in the order the run writes them (EX, EY, HX, HY, HZ for TE; EX, EY, EZ,
  // HX, HY for TM).
  std::span<const GeneratorSpec> Generators() const { return gens_; }

  // The five components at (dx, dy) grid cells from the axis, in r.m.s. V/mm and A/mm for 1 W,
  // in the order of Generators(); 0 outside the wall.
  std::array<std::complex<double>, 5> At(double dx, double dy) const;
  // The same as the field files hold it: (g a, g b) of the single-precision grid value g and
  // the phase factor (a, b), as the file's text reads back.
  std::array<std::complex<float>, 5> AsFiles(double dx, double dy) const;

 private:
  struct Point;
  PointField(const FieldRunInputs& in, std::span<const GeneratorSpec> gens, const fieldmap::ModeConstants& k);
  // Whether (dx, dy) is inside the wall, with its Bessel values and angle when it is.
  bool Evaluate(double dx, double dy, Point& point) const;

  FieldRunInputs in_;
  std::span<const GeneratorSpec> gens_;
  fieldmap::ModeConstants constants_;
};

}  // namespace tavora
