#pragma once
// Figures of a mode in a guide beyond its wavelengths: the conductor loss of the wall, the
// caustic radius and the Brillouin angle.
//
// These are new figures, computed plainly in double with exact SI constants and the full
// double-precision pi (kSiLightSpeed, kSiMu0, kSiImpedance, kFullPi; the default wall
// kAnnealedCopperSPerM: common/constants.h), not with the program's ten-digit pi and
// 299.793 mm GHz of the wavelength step, which stay where they always were. With them the
// cutoff frequency is f_c = u c / (pi D), and f_c / f = lambda / lambda_c.

#include <optional>

#include "common/constants.h"
#include "common/polarization.h"

namespace tavora {

// f_c / f of a mode of eigenvalue u in a guide of diameter D (mm) at f (GHz).
double CutoffRatio(double u, double diameterMm, double frequencyGhz);

// R_s = sqrt(omega mu0 / (2 sigma)) in ohm, f in GHz, sigma in S/m.
double SurfaceResistance(double frequencyGhz, double conductivitySPerM);

// The attenuation of a propagating mode by the wall's conductor loss, in dB/m (the power
// falls as exp(-2 alpha z), alpha in Np/m; dB/m = alpha 20 / ln 10):
//   TM_mn: alpha = R_s / (a eta sqrt(1 - (f_c/f)^2))
//   TE_mn: alpha = R_s / (a eta sqrt(1 - (f_c/f)^2)) ((f_c/f)^2 + m^2 / (u^2 - m^2))
// a = D / 2 in m. Nothing at or below cutoff.
std::optional<double> WallAttenuationDbPerM(ModeFamily family, int m, double u, double diameterMm, double frequencyGhz,
                                            double conductivitySPerM);

// The caustic radius a m / u in mm: no ray of the mode comes closer to the axis.
inline double CausticRadiusMm(int m, double u, double diameterMm) { return (diameterMm / 2.0) * m / u; }

// The Brillouin angle arcsin(lambda / lambda_c) = arcsin(f_c / f) in degrees, the angle of the
// mode's rays to the axis; nothing at or below cutoff.
std::optional<double> BrillouinAngleDeg(double u, double diameterMm, double frequencyGhz);

}  // namespace tavora
