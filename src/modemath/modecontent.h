#pragma once
// The mode content of a transverse field: its projection onto the unit-power modes of the
// guide that propagate at the frequency.
//
// Only the transverse E field is given (EX and EY as Tavora exports them), so the projection
// is the E-field inner product rather than the power overlap integral of E x H*: the
// transverse E fields of the modes of a closed metal guide are orthogonal over the
// cross-section (TE fields are curls, TM fields gradients of eigenfunctions of one
// operator; this also separates the degenerate pairs TE0n / TM1n), so for E = sum a_k e_k
//
//   a_k = <E, e_k> / <e_k, e_k>,   <A, B> = sum over the points inside the guide of A . B*,
//
// and with each e_k of unit power the power of mode k is |a_k|^2 W. Dividing by the grid's
// own <e_k, e_k> rather than its integral (the wave impedance) cancels most of the sampling
// error. The residual is what of <E, E> no listed mode explains, as a power at the
// free-space impedance 120 pi ohm (exact for a field far above cutoff, an estimate otherwise).
// It counts <E, E> over the whole grid, the points outside the assumed circle included:
// a field that does not fit the guide typed (a diameter or cell size too small, a centre
// off, arrays transposed) then shows as a large residual, where a sum over the inside alone
// would hide it behind amplitudes fitted to a part of the field.
//
// The mode fields are evaluated analytically (modemath/modefield.h) at the grid points, with
// their radial Bessel functions interpolated from tables of 4096 steps in r (cubic Hermite,
// error below 1e-9 for u < 100), and the points grouped by equal radius.

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "modemath/modefield.h"

namespace tavora {

// A transverse field on an N x N grid: point (i, j) (i the column along x, j the row along y)
// at index i * N + j, x = (i - centerX) cellMm, y = (j - centerY) cellMm.
struct TransverseFieldGrid {
  int n = 0;
  double cellMm = 0;
  double centerX = 0, centerY = 0;  // the guide's axis, in grid cells
  std::vector<std::complex<double>> ex, ey;
};

// Why the grid cannot hold the guide of this diameter (its circle leaves the grid by more
// than 1e-3 of its radius, a value of EX or EY is not finite, or the grid is malformed), or
// nothing when it can.
std::optional<std::string> CheckModeContentGrid(const TransverseFieldGrid& grid, double diameterMm);

// The first point of an N x N grid (point (i, j) at i * N + j, by rising i, then j) whose real
// or imaginary part is NaN or infinite, as "point (i, j) = (3, 7) is nan (its real part; i
// along x, j along y)" with the count of any further ones, or nothing when all are finite.
std::optional<std::string> FirstNonFinitePoint(const std::vector<std::complex<double>>& values, int n);

// The fields of the modes that propagate at f in a guide of diameter D, by rising cutoff
// frequency (a stable sort, TE before TM within a degenerate pair): both angular variants
// for m >= 1 (O first), the one non-zero variant for m = 0 (OTE0n, XTM0n); at most maxModes
// of them (0: all).
std::vector<GuideMode> PropagatingModes(double diameterMm, double frequencyGhz, std::size_t maxModes);

struct ModeAmplitude {
  GuideMode mode;
  std::complex<double> amplitude;  // a_k, in sqrt(W)
  double powerW = 0;               // |a_k|^2
  double fraction = 0;             // of the total
};

struct ModeContent {
  std::vector<ModeAmplitude> modes;  // by falling power
  double totalPowerW = 0;            // the modes' powers and the residual
  double residualPowerW = 0;         // of the whole grid's <E, E>, what no mode explains
  double residualFraction = 0;       // of the total
  double outsidePowerW = 0;          // <E, E> of the points outside the circle, at 120 pi ohm
  double outsideFraction = 0;        // of the total; the residual counts it
};

// threads = 0 uses every core; the result does not depend on it.
ModeContent DecomposeModes(const TransverseFieldGrid& grid, double diameterMm, double frequencyGhz,
                           const std::vector<GuideMode>& modes, unsigned threads = 0);

}  // namespace tavora
