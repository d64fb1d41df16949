/*
 * Looks up Bessel zeros by family and mode numbers in two tables, and words the label and message
 * for a mode. The lookups scan the rows in turn and return at the first match.
 */
#include <cmath>

#include "common/numtext.h"
#include "modemath/widetable.h"

namespace tavora {

namespace detail {
std::span<const EigenRow> WideTeRows();
std::span<const EigenRow> WideTmRows();
}  // namespace detail

std::span<const EigenRow> WideEigenRows(ModeFamily family) {
  return family == ModeFamily::TE ? detail::WideTeRows() : detail::WideTmRows();
}

std::optional<double> WideEigenValue(ModeFamily family, int m, int n) {
  for (const EigenRow& row : WideEigenRows(family)) {
    if (row.m == m && row.n == n) return row.u;
  }
  return std::nullopt;
}

bool InBuiltInTable(ModeFamily family, int m, int n) {
  for (const EigenRow& row : EigenRows(family)) {
    if (row.m == m && row.n == n) return true;
  }
  return false;
}

// The built-in row wins where both tables hold the mode. The range test stands before the casts
// because converting a NaN or a huge double to int is undefined; written as a negated "inside", it
// turns NaN away too. An m of 2.5 passes the range but differs from its cast, 2, and gives
// nothing.
std::optional<double> ModeEigenValue(ModeFamily family, double m, double n) {
  for (const EigenRow& row : EigenRows(family)) {
    if (row.m == m && row.n == n) return row.u;
  }
  // Every whole m and n of a wide row fits an int; anything else matches no row.
  if (!(m >= 0 && m <= 1000 && n >= 1 && n <= 1000) || m != static_cast<int>(m) || n != static_cast<int>(n)) {
    return std::nullopt;
  }
  return WideEigenValue(family, static_cast<int>(m), static_cast<int>(n));
}

std::string ModeLabel(ModeFamily family, double m, double n) {
  return std::string(family == ModeFamily::TE ? "TE" : "TM") + ShortNumberText(m) + "," + ShortNumberText(n);
}

std::string NoEigenValueMessage(ModeFamily family, double m, double n) {
  const std::string mode = ModeLabel(family, m, n);
  // An infinity equals its own floor, so std::isfinite is what rules it out.
  const auto whole = [](double v) { return std::isfinite(v) && v == std::floor(v); };
  if (!whole(m) || m < 0) return mode + " is no mode: m is a whole number from 0";
  if (!whole(n) || n < 1) return mode + " is no mode: n is a whole number from 1";
  return mode + " has no eigenvalue below 100: type it";
}

}  // namespace tavora
