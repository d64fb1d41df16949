#pragma once
// The wavelengths of a mode in a guide: one set of formulas for the window's wavelength step
// and the mode chart, with the program's constants and its order of operations (the
// multiplication before the division, the square as x * x).
//
//   cutoff = (pi D) / u        lambda = c / f        guide = lambda / sqrt(1 - (lambda / cutoff)^2)
//
// with pi = 3.141592654 and c = 299.793 mm GHz (common/constants.h); D in mm, f in GHz.

#include <cmath>
#include <optional>

#include "common/constants.h"

namespace tavora {

inline double CutoffWavelengthMm(double diameterMm, double u) { return (kPi * diameterMm) / u; }
inline double FreeSpaceWavelengthMm(double frequencyGHz) { return kLightSpeedMmGHz / frequencyGHz; }
// The frequency whose free-space wavelength is the cutoff wavelength.
inline double CutoffFrequencyGHz(double cutoffMm) { return kLightSpeedMmGHz / cutoffMm; }

// The free-space wave number of the field maps in rad/mm, with f in GHz: 2 pi f / c with c
// the exact speed of light in mm per ns (not the wavelength step's 299.793).
inline double FreeSpaceWaveNumber(double frequencyGHz) { return (kTwoPi * frequencyGHz) / kLightSpeedMmPerNs; }

// The guide wavelength of a mode above cutoff (cutoff > lambda); nothing when the number under
// the square root is negative, which a negative lambda gives.
inline std::optional<double> GuideWavelengthMm(double lambda, double cutoff) {
  const double ratio = lambda / cutoff;
  const double radicand = 1.0 - ratio * ratio;
  if (radicand < 0.0) return std::nullopt;
  return lambda / std::sqrt(radicand);
}

}  // namespace tavora
