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

}  // namespace tavora
