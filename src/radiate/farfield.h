#pragma once
// The far-field pattern of the open end: the stationary-phase limit of the angular spectrum.
// At distance r in the direction (theta, phi) the field is E = (j k cos(theta) / (2 pi r))
// e^{-j k r} times the plane wave of kx = k sin(theta) cos(phi), ky = k sin(theta) sin(phi).
// With the radiation integrals F = integral of E_t e^{+j (kx x + ky y)} dx dy (V mm) and
// G = the same of H_t (A mm), and C = j k / (2 pi):
//
//   flanged:  r E_theta = C (F_x cos(phi) + F_y sin(phi))
//             r E_phi   = C cos(theta) (F_y cos(phi) - F_x sin(phi))
//   huygens:  r E_theta = (C / 2) [F_x cos(phi) + F_y sin(phi) + eta cos(theta) (G_y cos(phi) - G_x sin(phi))]
//             r E_phi   = (C / 2) [cos(theta) (F_y cos(phi) - F_x sin(phi)) - eta (G_x cos(phi) + G_y sin(phi))]
//
// r E is in V (r.m.s.; the phase factor e^{-j k r} left out), the radiation intensity
// U = |r E|^2 / eta in W/sr, and the directivity D = 4 pi U / P with P the power of the
// aperture's propagating spectrum (radiate/aperture.h), the power the model radiates.
// The integrals are summed exactly at each direction over the grid (cell area times the
// values; no interpolation in the spectrum), over the bounding box of the non-zero values.

#include <complex>
#include <functional>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "radiate/aperture.h"

namespace tavora::radiate {

struct FarFieldRequest {
  double thetaMaxDeg = 90;  // theta from 0 to this, in steps of thetaStepDeg
  double thetaStepDeg = 0.5;
  double phiStepDeg = 5;        // phi from 0 to 360 (excluded)
  std::vector<double> phisDeg;  // when not empty, these phi cuts instead of the steps
  unsigned threads = 0;
  // Called after each phi cut with the cuts done and their count, on the calling thread.
  std::function<void(int done, int count)> progress;
};

struct FarFieldPoint {
  double thetaDeg = 0, phiDeg = 0;
  std::complex<double> eTheta, ePhi;  // r E, V
  double directivity = 0;             // 4 pi U / P (not dB)
};

struct FarFieldPattern {
  ApertureModel model = ApertureModel::Flanged;
  double frequencyGhz = 0;
  int thetaCount = 0, phiCount = 0;
  std::vector<FarFieldPoint> points;  // by phi, then theta: point (t, p) at p * thetaCount + t
  double radiatedPowerW = 0;
  double peakDirectivity = 0;  // the largest D of the points
  double peakThetaDeg = 0, peakPhiDeg = 0;
};

std::variant<FarFieldPattern, Failure> ComputeFarField(const ApertureField& field, ApertureModel model,
                                                       const FarFieldRequest& request);

// 10 log10(d), -999 for 0.
double DecibelsOf(double directivity);

}  // namespace tavora::radiate
