/*
 * Evaluates the far field of one guide mode in one direction from Bessel functions, without a grid
 * or a sum over points. The mode's order and eigenvalue fix the radiation integral of its
 * potential's gradient, the unit-power amplitude scales that to r E, and the aperture model
 * decides whether the H part enters.
 */
#include "radiate/closedform.h"

#include <cmath>
#include <vector>

#include "common/constants.h"

namespace tavora::radiate {
namespace {

// J_m(x) and J'_m(x).
void Bessel(int m, double x, double& j, double& dj) {
  const std::vector<double> v = BesselOrders(m + 1, x);
  j = v[static_cast<std::size_t>(m)];
  if (x == 0.0) {
    dj = m == 1 ? 0.5 : 0.0;
  } else {
    // The recurrence J'_m = (m / x) J_m - J_{m+1} is why order m + 1 is requested too; it divides
    // by x, so x = 0 takes the limits above.
    dj = m * j / x - v[static_cast<std::size_t>(m) + 1];
  }
}

}  // namespace

ClosedFormPoint ClosedFormFarField(const GuideMode& mode, double diameterMm, double frequencyGhz, ApertureModel model,
                                   double thetaDeg, double phiDeg) {
  const double deg = kFullPi / 180.0;
  const double theta = thetaDeg * deg, phi = phiDeg * deg;
  const double a = diameterMm / 2.0;
  const double k = WaveNumberPerMm(frequencyGhz);
  const double u = mode.u, chi = u / a;
  const int m = mode.m;
  const double x = k * a * std::sin(theta);
  const bool te = mode.family == ModeFamily::TE;
  // The potential's sign and turn of each variant.
  double s = 1.0, turn = 0.0;
  if (m > 0 && mode.xVariant == te) turn = kFullPi / 2.0;  // XTE and OTM hold sin(m phi)
  if (te && mode.xVariant) s = -1.0;
  const double c = s * std::cos(m * phi - turn), d = s * std::sin(m * phi - turn);
  std::complex<double> w = 2.0 * kFullPi;
  // j^m repeats every four orders, so m = 5 multiplies by j once.
  for (int i = 0; i < m % 4; ++i) w *= std::complex<double>(0.0, 1.0);

  double jmU, djmU, jmX, djmX;
  Bessel(m, u, jmU, djmU);
  Bessel(m, x, jmX, djmX);
  const double ratio = x / u, denominator = 1.0 - ratio * ratio;
  // At x = u numerator and denominator both vanish, so close to it the limit replaces the
  // quotient. With k a = 10 and u = 1.84 this happens near theta = 10.6 degrees.
  const bool atRoot = std::fabs(x - u) <= 1e-9 * u;
  const std::complex<double> j(0.0, 1.0);
  std::complex<double> gAlong, gAcross;
  if (te) {
    const double f = atRoot ? 0.5 * u * (1.0 - m * m / (u * u)) * jmU : djmX / denominator;
    gAlong = -j * w * a * jmU * c * f;
    const double jOverX = x == 0.0 ? (m == 1 ? 0.5 : 0.0) : jmX / x;
    gAcross = j * w * a * jmU * d * static_cast<double>(m) * jOverX;
  } else {
    const double f = atRoot ? -0.5 * u * djmU : jmX / denominator;
    gAlong = j * w * a * djmU * c * ratio * f;
  }
  const ModeAmplitudes amp = UnitPowerAmplitudes(mode, diameterMm, frequencyGhz);
  const double scale = 2.0 * amp.ae / chi;
  const std::complex<double> fAlong = te ? scale * gAcross : scale * gAlong;
  // The z x in the TE field turns the gradient by 90 degrees, which swaps the along and across
  // integrals and negates one.
  const std::complex<double> fAcross = te ? -scale * gAlong : std::complex<double>();
  const std::complex<double> cc(0.0, k / (2.0 * kFullPi));
  const double ct = std::cos(theta);
  ClosedFormPoint p;
  if (model == ApertureModel::Flanged) {
    p.eTheta = cc * fAlong;
    p.ePhi = cc * ct * fAcross;
  } else {
    const double ratioZ = FreeSpaceImpedanceOhm() / amp.impedance;
    p.eTheta = 0.5 * cc * fAlong * (1.0 + ratioZ * ct);
    p.ePhi = 0.5 * cc * fAcross * (ct + ratioZ);
  }
  return p;
}

}  // namespace tavora::radiate
