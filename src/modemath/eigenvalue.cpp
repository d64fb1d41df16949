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
  // Two separate tests, each a full pass over its family; a family holds each (m, n) once,
  // so at most one row matches.
  const auto pass = [&](ModeFamily family) {
    for (const EigenRow& row : EigenRows(family)) {
      if (row.m == m && row.n == n) umn = row.u;
    }
  };
  if (polarization == "OTE" || polarization == "XTE") pass(ModeFamily::TE);
  if (polarization == "OTM" || polarization == "XTM") pass(ModeFamily::TM);
}

}  // namespace tavora
