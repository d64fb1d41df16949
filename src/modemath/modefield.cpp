/*
 * Computes the fields of a single circular-guide mode from its Bessel zero u, its order m and the
 * guide diameter. UnitPowerAmplitudes does the part that is the same for the whole cross-section,
 * and UnitPowerModeField multiplies its factors into the pattern at one point, so both must be
 * given the same mode and diameter. Both take their Bessel values from BesselOrders. Nothing is
 * kept between calls, so each point inside the guide runs the recurrence anew.
 */
#include "modemath/modefield.h"

#include <algorithm>
#include <cmath>

#include "common/constants.h"
#include "modemath/guidephysics.h"

namespace tavora {

const char* PolarizationCodeOf(const GuideMode& mode) {
  if (mode.family == ModeFamily::TE) return mode.xVariant ? "XTE" : "OTE";
  return mode.xVariant ? "XTM" : "OTM";
}

// Runs J_(k-1) = (2k / x) J_k - J_(k+1) downwards from an arbitrary tiny seed, then divides by the
// sum that must be 1. Upwards, rounding errors would grow without bound once the order passes x.
std::vector<double> BesselOrders(int maxOrder, double x) {
  std::vector<double> j(static_cast<std::size_t>(maxOrder) + 1, 0.0);
  if (x == 0.0) {
    j[0] = 1.0;
    return j;
  }
  const double reach = std::max(static_cast<double>(maxOrder), std::ceil(x));
  // For maxOrder 23 and x = 80, reach is 80 and start 80 + 30 + 89.4, cut to 199 and made even:
  // 200.
  int start = static_cast<int>(reach + 30.0 + 10.0 * std::sqrt(reach));
  start += start % 2;
  std::vector<double> t(static_cast<std::size_t>(start) + 1, 0.0);
  double above = 0.0;
  double here = 1e-300;
  t[static_cast<std::size_t>(start) - 1] = here;
  for (int k = start - 1; k >= 1; --k) {
    const double below = (2.0 * k / x) * here - above;
    above = here;
    here = below;
    t[static_cast<std::size_t>(k) - 1] = below;
    // Small arguments grow the values by up to 2k / x per step; rescale before they overflow.
    if (std::fabs(below) > 1e250) {
      // The values already stored shrink along with the two running ones, since the sum below
      // needs them all on one scale. High orders that underflow to 0 here are too small to count.
      for (std::size_t i = static_cast<std::size_t>(k) - 1; i < t.size(); ++i) t[i] *= 1e-250;
      above *= 1e-250;
      here *= 1e-250;
    }
  }
  double norm = t[0];
  for (std::size_t i = 2; i < t.size(); i += 2) norm += 2.0 * t[i];
  for (int k = 0; k <= maxOrder; ++k) j[static_cast<std::size_t>(k)] = t[static_cast<std::size_t>(k)] / norm;
  return j;
}

ModeAmplitudes UnitPowerAmplitudes(const GuideMode& mode, double diameterMm, double frequencyGhz) {
  ModeAmplitudes a;
  const double u = mode.u;
  const double m = mode.m;
  const double d = diameterMm;
  const double ratio = CutoffRatio(u, d, frequencyGhz);
  a.q = std::sqrt(1.0 - ratio * ratio);
  const double eta = kImpedanceFactor * kFullPi;
  const double k0 = 2.0 * kFullPi * frequencyGhz * 1e9 / (kSiLightSpeed * 1e3);  // rad/mm
  const std::vector<double> j = BesselOrders(mode.m + 1, u);
  if (mode.family == ModeFamily::TE) {
    // The angular average of cos^2(m phi) is 1 for m = 0 but 1/2 for m >= 1, hence the factor 2.
    const double c = (mode.m == 0 ? 1.0 : 2.0) / kFullPi;
    const double cc = ((1.0 / a.q) / j[static_cast<std::size_t>(mode.m)]) * std::sqrt(c / (u * u - m * m));
    const double s = std::sqrt(a.q * eta);
    // This s sets the ratio of E to H: ae / ah = s * s / q^2 = eta / q, the impedance below.
    a.ae = cc * u * s / d;
    a.ah = cc * a.q * a.q * u / s / d;
    a.az = 4.0 * cc * u * u * a.q / (d * d * k0 * s);
    a.impedance = eta / a.q;
  } else {
    const double eps = mode.m == 0 ? 1.0 : 2.0;
    // J'_m(u) by the recurrence, which is why order m + 1 is asked for above.
    const double derivative = m * j[static_cast<std::size_t>(mode.m)] / u - j[static_cast<std::size_t>(mode.m) + 1];
    const double cc = std::sqrt(eps / kFullPi) / (u * derivative);
    const double s = std::sqrt(kFullPi * kImpedanceFactor * a.q);
    a.ae = cc * u * s / d;
    a.ah = cc * u / s / d;
    a.az = 4.0 * cc * u * u * s / (d * d * a.q * k0);
    a.impedance = eta * a.q;
  }
  return a;
}

ModeFieldPoint UnitPowerModeField(const GuideMode& mode, const ModeAmplitudes& a, double diameterMm,
                                  double /*frequencyGhz*/, double xMm, double yMm) {
  ModeFieldPoint p;
  const double radius = diameterMm / 2.0;
  const double r = std::sqrt(xMm * xMm + yMm * yMm);
  if (r > radius) return p;
  const double phi = r == 0.0 ? 0.0 : std::atan2(yMm, xMm);
  const int m = mode.m;
  const std::vector<double> j = BesselOrders(m + 1, mode.u * r / radius);
  // For m = 0 the index m - 1 would be -1. The minus sign also makes the two terms cancel in XTE0n
  // and OTM0n, so those variants come out as zero.
  const double j1 = m == 0 ? -j[1] : j[static_cast<std::size_t>(m) - 1];  // J_(m-1)
  const double j2 = j[static_cast<std::size_t>(m) + 1];                   // J_(m+1)
  const double jm = j[static_cast<std::size_t>(m)];
  const double c1 = std::cos((m - 1) * phi), s1 = std::sin((m - 1) * phi);
  const double c2 = std::cos((m + 1) * phi), s2 = std::sin((m + 1) * phi);
  const double cm = std::cos(m * phi), sm = std::sin(m * phi);
  const bool te = mode.family == ModeFamily::TE;
  // In all four branches hy repeats the bracket of ex, and hx is the negated bracket of ey. This
  // keeps H at right angles to E and the power flowing towards +z, so a sign changed in one must
  // be changed in its partner.
  if (te && !mode.xVariant) {
    p.ex = a.ae * (-s1 * j1 - s2 * j2);
    p.ey = a.ae * (c2 * j2 - c1 * j1);
    p.hx = a.ah * (c1 * j1 - c2 * j2);
    p.hy = a.ah * (-s1 * j1 - s2 * j2);
    p.longitudinal = a.az * cm * jm;
  } else if (te) {
    p.ex = a.ae * (-c1 * j1 - c2 * j2);
    p.ey = a.ae * (s1 * j1 - s2 * j2);
    p.hx = a.ah * (s2 * j2 - s1 * j1);
    p.hy = a.ah * (-c1 * j1 - c2 * j2);
    p.longitudinal = -a.az * sm * jm;
  } else if (!mode.xVariant) {
    p.ex = a.ae * (s1 * j1 - s2 * j2);
    p.ey = a.ae * (c1 * j1 + c2 * j2);
    p.hx = a.ah * (-c1 * j1 - c2 * j2);
    p.hy = a.ah * (s1 * j1 - s2 * j2);
    p.longitudinal = a.az * sm * jm;
  } else {
    p.ex = a.ae * (c1 * j1 - c2 * j2);
    p.ey = a.ae * (-s1 * j1 - s2 * j2);
    p.hx = a.ah * (s1 * j1 + s2 * j2);
    p.hy = a.ah * (c1 * j1 - c2 * j2);
    p.longitudinal = a.az * cm * jm;
  }
  return p;
}

}  // namespace tavora
