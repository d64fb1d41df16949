// The lookups of both eigenvalue tables. Their rows are generated, not written: the built-in
// table (zeros below 50) by tools/gen_eigen_table.py into tables/eigentable.inc, the wide table
// (zeros below 100) by tools/gen_wide_eigen_table.py into tables/widetable.inc. Each .inc holds
// the two constexpr arrays of its table and nothing else, so it is included here, in the
// unnamed namespace, and every function that reads the rows sits in this one file: the
// eigenvalue box's lookup reaches from the one table into the other (ModeEigenValue).
#include <cmath>

#include "common/numtext.h"
#include "modemath/eigenvalue.h"
#include "modemath/widetable.h"

namespace tavora {
namespace {

// kTe and kTm, the built-in table: every zero below 50, as 15-digit decimals.
#include "modemath/tables/eigentable.inc"

// kWideTe and kWideTm, the wide table: every zero below 100, each the double nearest to it.
#include "modemath/tables/widetable.inc"

}  // namespace

std::span<const EigenRow> EigenRows(ModeFamily family) {
  return family == ModeFamily::TE ? std::span<const EigenRow>(kTe) : std::span<const EigenRow>(kTm);
}

namespace {

// The built-in row of (m, n), compared as numbers with the rows' whole numbers: the one pass
// over the family that the box's lookup, the check for a built-in mode and the lookup that
// reaches into the wide table all make.
const EigenRow* BuiltInRow(ModeFamily family, double m, double n) {
  for (const EigenRow& row : EigenRows(family)) {
    if (row.m == m && row.n == n) return &row;
  }
  return nullptr;
}

}  // namespace

void FindEigenValueUmn(std::string_view polarization, double m, double n, Value& umn) {
  const std::optional<std::size_t> code = PolarizationIndex(polarization);
  if (!code) return;
  // The family holds each (m, n) once, so at most one row matches.
  if (const EigenRow* row = BuiltInRow(kPolarizations[*code].family, m, n)) umn = row->u;
}

std::span<const EigenRow> WideEigenRows(ModeFamily family) {
  return family == ModeFamily::TE ? std::span<const EigenRow>(kWideTe) : std::span<const EigenRow>(kWideTm);
}

std::optional<double> WideEigenValue(ModeFamily family, int m, int n) {
  for (const EigenRow& row : WideEigenRows(family)) {
    if (row.m == m && row.n == n) return row.u;
  }
  return std::nullopt;
}

bool InBuiltInTable(ModeFamily family, int m, int n) { return BuiltInRow(family, m, n) != nullptr; }

std::optional<double> ModeEigenValue(ModeFamily family, double m, double n) {
  if (const EigenRow* row = BuiltInRow(family, m, n)) return row->u;
  // Every whole m and n of a wide row fits an int; anything else matches no row.
  if (!(m >= 0 && m <= 1000 && n >= 1 && n <= 1000) || m != static_cast<int>(m) || n != static_cast<int>(n)) {
    return std::nullopt;
  }
  return WideEigenValue(family, static_cast<int>(m), static_cast<int>(n));
}

std::string ModeLabel(ModeFamily family, double m, double n) {
  return std::string(family == ModeFamily::TE ? "TE" : "TM") + ShortNumberText(m) + "," + ShortNumberText(n);
}

Failure NoEigenValueFailure(ModeFamily family, double m, double n) {
  const std::string mode = ModeLabel(family, m, n);
  const auto whole = [](double v) { return std::isfinite(v) && v == std::floor(v); };
  if (!whole(m) || m < 0)
    return InputFailure("Azimuthal Mode Number", mode + " is no mode: m is a whole number from 0");
  if (!whole(n) || n < 1) return InputFailure("Radial Mode Number", mode + " is no mode: n is a whole number from 1");
  return Failure{FailureKind::Refused, "Eigen Value Umn", mode + " has no eigenvalue below 100: type it"};
}

}  // namespace tavora
