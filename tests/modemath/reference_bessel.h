#pragma once
// An accurate J_0(x) .. J_maxOrder(x) for the tests, independent of the production BesselJ:
// Miller's downward recurrence in long double (64-bit mantissa) from a start order far above
// the orders and the argument asked for, normalised with J_0 + 2 (J_2 + J_4 + ...) = 1.
// The start order max(n, x) + 40 + 10 sqrt(max(n, x)) puts the truncation error far below the
// rounding error, so the values are good to about 1e-17 absolute for 0 < x <= 100; the
// bessel tests check that against mpmath.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavora::testing {

inline std::vector<long double> ReferenceBesselJ(int maxOrder, long double x) {
  const long double reach = std::max(static_cast<long double>(maxOrder), std::ceil(x));
  int start = static_cast<int>(reach + 40.0L + 10.0L * std::sqrt(reach));
  start += start % 2;
  std::vector<long double> t(static_cast<size_t>(start) + 1, 0.0L);
  long double above = 0.0L;
  long double here = 1e-30L;
  t[static_cast<size_t>(start) - 1] = here;
  for (int k = start - 1; k >= 1; --k) {
    const long double below = (2.0L * static_cast<long double>(k) / x) * here - above;
    above = here;
    here = below;
    t[static_cast<size_t>(k) - 1] = below;
    // Tiny arguments grow the values by up to 2k/x per step; rescale before they overflow.
    if (std::fabs(below) > 1e1000L) {
      for (size_t j = static_cast<size_t>(k) - 1; j < t.size(); ++j) t[j] *= 1e-1000L;
      above *= 1e-1000L;
      here *= 1e-1000L;
    }
  }
  long double sum = t[0];
  for (size_t j = 2; j < t.size(); j += 2) sum += 2.0L * t[j];
  t.resize(static_cast<size_t>(maxOrder) + 1);
  for (long double& v : t) v /= sum;
  return t;
}

}  // namespace tavora::testing
