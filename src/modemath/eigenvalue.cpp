#include "modemath/eigenvalue.h"

namespace tavora {

namespace detail {
std::span<const EigenRow> TeRows();
std::span<const EigenRow> TmRows();
}  // namespace detail

std::span<const EigenRow> EigenRows(ModeFamily family) {
  return family == ModeFamily::TE ? detail::TeRows() : detail::TmRows();
}

void FindEigenValueUmn(std::string_view polarization, double m, double n, Value& umn) {
  const std::optional<std::size_t> code = PolarizationIndex(polarization);
  if (!code) return;
  // A full pass over the family; it holds each (m, n) once, so at most one row matches.
  for (const EigenRow& row : EigenRows(kPolarizations[*code].family)) {
    if (row.m == m && row.n == n) umn = row.u;
  }
}

}  // namespace tavora
