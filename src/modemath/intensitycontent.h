#pragma once
// The mode content of a field known only by its intensity on two or more planes.
//
// A camera sees |E|^2 (or |E_x|^2 and |E_y|^2 through a polariser), not the phase. With the
// field a sum of known modes, E(x, y; plane p) = sum_k c_k B_pk(x, y), where B_pk is the
// transverse E that basis mode k launched with unit amplitude reaches on plane p, the images
// are quadratic in the complex coefficients c_k:
//
//   I_p(x, y) = |sum_k c_k B_pk(x, y)|^2.
//
// The coefficients are found by least squares on the intensities, a Levenberg-Marquardt
// iteration over the real and imaginary parts of c_k (one phase held at 0: only phases
// relative to one another show in an intensity). Inside the guide B_pk = e_k e^{-j beta_k z_p}:
// one plane fixes |c_k c_l| and the relative phases only up to the sign of the phase and the
// mirror images of the pattern; the planes add the beat e^{-j (beta_k - beta_l) z} of every
// pair of modes of different beta, which sets their relative phases and its sign.
//
// Modes of equal beta (the O and X variants of one TE_mn or TM_mn, TE_0n with TM_1n) beat with
// no pair at no distance: the planes never tell them apart, only their transverse patterns do,
// and these do not always. Alone, a co-rotating and a counter-rotating mode, (O + jX) / sqrt 2
// and (O - jX) / sqrt 2, give the same image on every plane: the split of a group of equal
// beta rests on its interference with modes of other beta. Each such group's total power is
// reported beside its members, and that total is what the images fix.
//
// The start: the group of equal beta whose mean intensity pattern alone fits the images best
// is taken as the strongest (the design mode), launched as each member alone and as each pair
// of members rotating either way or standing in phase or in antiphase, every other mode at 0;
// the first Gauss-Newton step from there is the linearised (first-order) estimate of the
// others from their interference with it. Each start is iterated to convergence and the one
// of lowest residual is kept. Convergence: a step that lowers the sum of squared residuals by
// less than 1e-10 of itself, or changes no coefficient by more than 1e-9 of the largest, or a
// damping that grows beyond 1e12 (no step lowers the sum); 'converged' is false when the
// iteration limit comes first.
//
// How a plane's B_pk are made is one small interface, PlaneModeFields: the guide's section
// below (GuideSectionFields); a plane outside the open end takes the radiated field of each
// mode from the same interface (radiate/outsideplanes.h, which depends on this library and not
// the reverse), and nothing else changes.

#include <complex>
#include <memory>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "modemath/modefield.h"

namespace tavora {

// The sampled points of one image, in mm from the guide's axis, and what was measured there:
// either |E|^2 (total) or |E_x|^2 and |E_y|^2 (ix, iy), in (V/mm)^2 for amplitudes in sqrt(W)
// (any unit gives the same fractions and phases).
struct IntensityPlane {
  double zMm = 0;  // the plane's distance, along the propagation (outside: from the open end)
  std::vector<double> xMm, yMm;
  std::vector<double> total;   // empty when ix and iy are given
  std::vector<double> ix, iy;  // empty when total is given
};

// The propagation operator of one plane: the transverse E at the plane's points of every basis
// mode launched with unit amplitude (1 sqrt(W)) at z = 0.
class PlaneModeFields {
 public:
  virtual ~PlaneModeFields() = default;
  // ex, ey: point i of mode k at i * modes + k.
  virtual void Fields(const IntensityPlane& plane, std::vector<std::complex<double>>& ex,
                      std::vector<std::complex<double>>& ey) const = 0;
};

// Inside the smooth guide: the unit-power mode fields e_k (modemath/modefield.h) times
// e^{-j beta_k z}, beta_k = q_k 2 pi f / c. Every mode must propagate.
class GuideSectionFields : public PlaneModeFields {
 public:
  GuideSectionFields(std::vector<GuideMode> modes, double diameterMm, double frequencyGhz, unsigned threads = 0);
  void Fields(const IntensityPlane& plane, std::vector<std::complex<double>>& ex,
              std::vector<std::complex<double>>& ey) const override;

 private:
  std::vector<GuideMode> modes_;
  double diameterMm_, frequencyGhz_;
  unsigned threads_;
};

// beta of a propagating mode in rad/mm (0 at or below cutoff).
double PropagationConstantPerMm(const GuideMode& mode, double diameterMm, double frequencyGhz);

// Modes of equal beta as groups 1, 2, ... by first appearance: group[k] of mode k.
std::vector<int> EqualBetaGroups(const std::vector<GuideMode>& modes, double diameterMm, double frequencyGhz);

struct IntensityModeRow {
  GuideMode mode;
  std::complex<double> amplitude;  // c_k in sqrt(W), the strongest mode's real and positive
  double powerW = 0;
  double fraction = 0;  // of the modes' total
  double phaseDeg = 0;  // arg(c_k / c_strongest) in (-180, 180]
  int group = 0;        // of equal beta (EqualBetaGroups)
};

struct IntensityContent {
  std::vector<IntensityModeRow> modes;             // by falling power
  std::vector<double> groupPowerW, groupFraction;  // group g at g - 1
  std::vector<double> planeResidual;               // per plane: rms of (model - image) / rms of the image
  double totalPowerW = 0;
  int iterations = 0;  // of the kept start
  int starts = 0;
  bool converged = false;
};

struct IntensityFitOptions {
  int maxIterations = 200;
  unsigned threads = 0;  // 0: every core; the result does not depend on it
};

// planes[p] with fields[p] its operator (the same basis, modes, on every plane).
std::variant<IntensityContent, Failure> DecomposeIntensity(const std::vector<IntensityPlane>& planes,
                                                           const std::vector<const PlaneModeFields*>& fields,
                                                           const std::vector<GuideMode>& modes, double diameterMm,
                                                           double frequencyGhz,
                                                           const IntensityFitOptions& options = {});

}  // namespace tavora
