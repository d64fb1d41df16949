#pragma once
// A guide mode's unit-power field sampled on a grid, the aperture the radiation tests start from.

#include <cmath>
#include <stdexcept>

#include "modemath/eigenvalue.h"
#include "modemath/modefield.h"
#include "radiate/aperture.h"
#include "radiate/parallel.h"

namespace tavora::radiate::testing {

inline GuideMode Mode(ModeFamily family, int m, int n, bool x = false) {
  for (const EigenRow& row : EigenRows(family)) {
    if (row.m == m && row.n == n) return GuideMode{family, m, n, row.u, x};
  }
  throw std::runtime_error("no such mode in the table");
}

// The mode on an N x N grid whose cells are `cellsAcross` to the diameter, axis in the middle.
inline ApertureField SampledMode(const GuideMode& mode, double diameterMm, double frequencyGhz, int n,
                                 double cellsAcross) {
  ApertureField f;
  f.n = n;
  f.cellMm = diameterMm / cellsAcross;
  f.centerX = f.centerY = (n - 1) / 2.0;
  f.frequencyGhz = frequencyGhz;
  const std::size_t count = At(n, 0, n);
  f.ex.resize(count);
  f.ey.resize(count);
  f.hx.resize(count);
  f.hy.resize(count);
  const ModeAmplitudes a = UnitPowerAmplitudes(mode, diameterMm, frequencyGhz);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const ModeFieldPoint p =
          UnitPowerModeField(mode, a, diameterMm, frequencyGhz, (i - f.centerX) * f.cellMm, (j - f.centerY) * f.cellMm);
      const std::size_t at = At(i, j, n);
      f.ex[at] = p.ex;
      f.ey[at] = p.ey;
      f.hx[at] = p.hx;
      f.hy[at] = p.hy;
    }
  }
  return f;
}

}  // namespace tavora::radiate::testing
