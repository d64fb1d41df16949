#pragma once
// The Mode Chart's filter box and column order, free of any toolkit: what a typed filter
// keeps of the chart, and how each column orders its rows. A chart of every mode up to
// u = 100 in an oversized guide holds thousands of rows; the filter is how a user reaches
// TE28,8 among them.
//
// A filter is a list of terms separated by blanks, every one of which a row must meet
// (letters in any case):
//   TE, TM           the family
//   TE28,8  28,8     the mode (m, n), of that family or of either; "TE28" is m = 28 alone
//   u<60  m>=20  n=8 a bound on the eigenvalue or a mode number (<, <=, >, >=, =)
//   u40-60           a range, both ends included
//   fc<170  fc>=100  the cutoff frequency in GHz; "100-170", "100-170 GHz" and
//                    "fc100-170" are a range of it
// Blanks around the operators, the comma and the dash are allowed: "u < 60", "28, 8".
// The empty filter keeps every row.

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/failure.h"
#include "modemath/modechart.h"

namespace tavora {

// The range a term leaves to one number of a row.
struct FilterBound {
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool lowOpen = false;  // low itself is outside
  bool highOpen = false;
  bool Holds(double v) const { return (lowOpen ? v > low : v >= low) && (highOpen ? v < high : v <= high); }
  // Both this and other must hold.
  void Narrow(const FilterBound& other);
};

struct ModeFilter {
  std::optional<ModeFamily> family;
  FilterBound m, n, u, cutoffGhz;
  bool Accepts(const ModeChartEntry& entry) const;
};

// The filter typed into the box, or an input failure (subject "Filter") whose message names
// the term it cannot read and shows what it takes.
std::variant<ModeFilter, Failure> ParseModeFilter(std::string_view text);

// The chart's columns, from the left.
enum class ChartColumn {
  Family,
  M,
  N,
  U,
  CutoffMm,
  GuideMm,
  CutoffGhz,
  Degenerate,
  AttenuationDbPerM,  // the wall's conductor loss at the conductivity box
  CausticMm,          // a m / u
  BrillouinDeg,       // arcsin(lambda / lambda_c)
  BuiltIn,            // a mark for the rows of the built-in table
};
inline constexpr int kChartColumns = static_cast<int>(ChartColumn::BuiltIn) + 1;

// Whether row a comes before row b when the chart is sorted up by column: by the column's
// number (a guide wavelength and a loss unbounded at cutoff last, a Brillouin angle of 90
// degrees there), the family TE before TM, the pairing by its text with unpaired rows last,
// the built-in rows first. Rows equal in the column compare false both ways; the chart keeps
// their own order between them.
bool ChartRowBefore(const ModeChartEntry& a, const ModeChartEntry& b, ChartColumn column);

}  // namespace tavora
