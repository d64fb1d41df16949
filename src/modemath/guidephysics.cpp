/*
 * Computes wall loss and ray angle from the ratio of cutoff to operating frequency, which
 * CutoffRatio supplies to both; inputs in mm and GHz are turned into SI units on the way.
 */
#include "modemath/guidephysics.h"

#include <cmath>

namespace tavora {

double CutoffRatio(double u, double diameterMm, double frequencyGhz) {
  // For u = 1.84118 and D = 20 mm this is about 8.785 GHz.
  const double cutoffHz = u * kSiLightSpeed / (kFullPi * diameterMm * 1e-3);
  return cutoffHz / (frequencyGhz * 1e9);
}

double SurfaceResistance(double frequencyGhz, double conductivitySPerM) {
  const double omega = 2.0 * kFullPi * frequencyGhz * 1e9;
  return std::sqrt(omega * kSiMu0 / (2.0 * conductivitySPerM));
}

std::optional<double> WallAttenuationDbPerM(ModeFamily family, int m, double u, double diameterMm, double frequencyGhz,
                                            double conductivitySPerM) {
  const double ratio = CutoffRatio(u, diameterMm, frequencyGhz);
  const double radicand = 1.0 - ratio * ratio;
  // Negated so that NaN also gives no value; at cutoff itself the root below would be 0.
  if (!(radicand > 0.0)) return std::nullopt;
  const double a = diameterMm * 1e-3 / 2.0;
  double alpha = SurfaceResistance(frequencyGhz, conductivitySPerM) / (a * kSiImpedance * std::sqrt(radicand));
  if (family == ModeFamily::TE) {
    const double mm = static_cast<double>(m) * m;
    alpha *= ratio * ratio + mm / (u * u - mm);
  }
  return alpha * 20.0 / std::log(10.0);
}

std::optional<double> BrillouinAngleDeg(double u, double diameterMm, double frequencyGhz) {
  const double ratio = CutoffRatio(u, diameterMm, frequencyGhz);
  // A ratio of 0.5 gives 30 degrees.
  if (!(ratio < 1.0)) return std::nullopt;
  return std::asin(ratio) * 180.0 / kFullPi;
}

}  // namespace tavora
