#pragma once
// The field in the open end of the guide and its angular spectrum, the common start of the
// near-field planes (radiate/nearfield.h) and the far-field pattern (radiate/farfield.h).
//
// Conventions (time factor e^{jwt}, fields r.m.s., E in V/mm, H in A/mm, lengths in mm):
// the aperture lies in the plane z = 0 and radiates into z > 0. Its angular spectrum is
//
//   A(kx, ky) = sum over the grid of E_t(x, y) e^{+j (kx x + ky y)},
//
// and the field in front of it the sum of plane waves e^{-j (kx x + ky y + kz z)} with
// kz = sqrt(k^2 - kx^2 - ky^2) when the wave propagates and kz = -j sqrt(kx^2 + ky^2 - k^2)
// when it is evanescent (it decays with z, it never grows or wraps). Two aperture models:
//
//   flanged: the aperture in an infinite conducting plane. Image theory makes the tangential E
//     on the plane determine the field in front of it exactly: E_t(kx, ky, z) = A e^{-j kz z},
//     E_z = -(kx A_x + ky A_y) / kz (the field is free of divergence). The flange's own
//     edge diffraction and the wave reflected back into the guide are not modelled.
//   huygens (unflanged): the equivalent magnetic current M = -z x E and electric current
//     J = z x H of the aperture radiating in free space (Huygens' principle with the field
//     outside the aperture taken as zero: an approximation for an open guide without a flange,
//     good near the axis of an oversized guide and poorer towards 90 degrees). M gives half the
//     flanged field; J = (-H_y, H_x) gives, with K = (kx, ky, kz),
//       E_J = -(k eta / (2 kz)) (J - K (K . J) / k^2).
//     For a plane wave (H = z x E / eta) the two halves add up to the flanged field.

#include <complex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "radiate/fftplan.h"

namespace tavora::radiate {

enum class ApertureModel { Flanged, Huygens };

// "flanged" / "huygens", as the tool's option and the outputs name them.
std::string_view ApertureModelCode(ApertureModel model);
// "flanged aperture (tangential E, image theory)" / "unflanged Huygens aperture (E and H)".
std::string_view ApertureModelName(ApertureModel model);
std::optional<ApertureModel> ApertureModelFromCode(std::string_view code);

// The transverse field in the open end on an N x N grid: point (i, j) (i along x) at i * N + j,
// x = (i - centerX) cellMm, y = (j - centerY) cellMm.
struct ApertureField {
  int n = 0;
  double cellMm = 0;
  double centerX = 0, centerY = 0;  // the guide's axis, in grid cells
  double frequencyGhz = 0;
  std::vector<std::complex<double>> ex, ey;  // V/mm
  std::vector<std::complex<double>> hx, hy;  // A/mm; needed by the Huygens model only
};

// Why the field cannot be radiated with this model (a malformed grid, a cell or frequency
// that is not positive, a value that is not finite, H missing for the Huygens model), or
// nothing. The subject names what is at fault: "EX", "HX", "--frequency", "--cell-mm".
std::optional<Failure> CheckAperture(const ApertureField& field, ApertureModel model);

// The free-space wave number in rad/mm and the wave impedance in ohm (120 pi, as the mode
// fields are normalised with).
double WaveNumberPerMm(double frequencyGhz);
double FreeSpaceImpedanceOhm();

// The aperture's angular spectrum on an M x M grid (M >= N): the field placed at points
// 0 .. N - 1 of the padded grid, zeros elsewhere, transformed. Bin (p, q) at p * M + q has
// kx = 2 pi p' / (M cellMm), p' = p or p - M, whichever lies in [-M/2, M/2).
struct ApertureSpectrum {
  ApertureModel model = ApertureModel::Flanged;
  int n = 0, m = 0;
  double cellMm = 0, k = 0;
  double centerX = 0, centerY = 0;
  SpectrumBuffer ex, ey, hx, hy;  // hx, hy only for the Huygens model

  double Kx(int p) const;  // rad/mm
};

ApertureSpectrum TransformAperture(const ApertureField& field, ApertureModel model, int m, unsigned threads);

struct Vector3 {
  std::complex<double> x, y, z;
};

// kz of a plane wave: real and positive when it propagates, -j |kz| when it is evanescent.
std::complex<double> Kz(double k, double kx, double ky);

// The full E of the plane wave (kx, ky) just in front of the aperture, from the transverse
// spectra of E and (Huygens) H at that wave number.
Vector3 FrontWave(ApertureModel model, double k, double kx, double ky, std::complex<double> kz, std::complex<double> ax,
                  std::complex<double> ay, std::complex<double> bx, std::complex<double> by);

// The power carried by the propagating part of the spectrum into z > 0, in W: the sum over
// kx^2 + ky^2 < k^2 of |E|^2 cos(theta) / eta times (cell / M)^2 (Parseval's sum of the
// Poynting flux through a plane; with a padded grid it is the radiated power).
double PropagatingPowerW(const ApertureSpectrum& s, unsigned threads);

}  // namespace tavora::radiate
