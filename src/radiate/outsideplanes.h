#pragma once
// The basis fields of the intensity fit (modemath/intensitycontent.h) on planes outside the
// open end: each basis mode, launched with unit power (1 sqrt(W)), radiated from the aperture
// by the near-field operator of radiate/nearfield.h to each plane at distance z mm in front of
// the open end, and read at the images' points.
//
// The aperture: the unit-power mode's transverse E (and H for the Huygens model) in the guide's
// circle, 0 outside it, sampled on a grid of the images' cell whose points fall on the images'
// points (its axis at the images' centre, to the same fraction of a cell). The padded window:
// one side M for every mode and plane, the smallest fast FFT size (2^a 3^b 5^c 7^d) that holds
// the images with their own width to spare on each side around the axis (3 times their side or
// more), and at least twice the aperture's grid. The transform is periodic: what the beam puts
// beyond the window comes back in from the other side. The spare width takes the waves that
// leave the images at wide angles far enough that what wraps back is small (a window of the
// images alone leaves residuals of several % on a TE22,6 beam at 30 mm); the images must still
// cover the beam itself. For each plane the share of
// each basis mode's transverse |E|^2 on the plane that falls within the images is reported
// (coverage); below kOutsideCoverageLimit the images are too small for that mode at that distance.
//
// The field is linear in the coefficients, so the fit itself is the same as inside the guide;
// modes of equal beta (equal u) stay alike: their spectra lie on one ring of kx^2 + ky^2, and
// every plane turns them by the same phase.
//
// Each (mode, plane) is propagated on one thread with FFTW's estimated plan, and the pieces run
// side by side: the fields do not depend on the thread count.

#include <complex>
#include <cstddef>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "modemath/intensitycontent.h"
#include "modemath/modefield.h"
#include "radiate/aperture.h"

namespace tavora::radiate {

// Where the images are: an N x N grid of cellMm, point (i, j) at x = (i - centerX) cellMm,
// y = (j - centerY) cellMm from the guide's axis.
struct OutsideImageGrid {
  int n = 0;
  double cellMm = 0;
  double centerX = 0, centerY = 0;
};

// One plane's fields, read at that plane's points when they were made (RadiateModesToPlanes):
// ex, ey of point i and mode k at i * K + k. Fields() hands them out for that plane.
class OutsidePlaneFields : public PlaneModeFields {
 public:
  void Fields(const IntensityPlane& plane, std::vector<std::complex<double>>& ex,
              std::vector<std::complex<double>>& ey) const override;

  std::vector<std::complex<double>> ex, ey;
};

struct OutsidePlanes {
  ApertureModel model = ApertureModel::Flanged;
  int padding = 0;  // the window's side M
  std::vector<OutsidePlaneFields> planes;
  // Per plane: the least share, over the basis, of a mode's transverse |E|^2 on the plane that falls
  // within the images, and the mode at which it is least (an index of the basis).
  std::vector<double> coverage;
  std::vector<std::size_t> leastCovered;
  std::vector<double> edgeLevel;  // per plane: the largest over the basis (radiate/nearfield.h)

  std::vector<const PlaneModeFields*> Operators() const;
};

// The least coverage at which the images are taken to hold the beam. The unflanged (Huygens)
// model spreads a few % of |E|^2 into waves near grazing (its J term grows as 1 / kz), so that
// a window wider than the images never shows it all in them: 0.95 allows for that.
inline constexpr double kOutsideCoverageLimit = 0.95;

// Every plane's zMm must be 0 or more (mm in front of the open end; subject "--distances"), and
// every mode must propagate in the guide ("--modes"). padding: the window's side, 0 to choose it
// as above; one given must hold the images (subject "--padding").
std::variant<OutsidePlanes, Failure> RadiateModesToPlanes(const std::vector<IntensityPlane>& planes,
                                                          const std::vector<GuideMode>& modes, double diameterMm,
                                                          double frequencyGhz, ApertureModel model,
                                                          const OutsideImageGrid& grid, unsigned threads = 0,
                                                          int padding = 0);

// The images' points as the planes of the fit outside the guide: every point of the grid (the
// beam has left the guide's circle), every stride-th row and column, with the stride the
// smallest that keeps about maxPoints points or fewer on each plane. images as in
// modemath/intensityimages.h: one |E|^2 per plane, or with components |E_x|^2 then |E_y|^2.
std::vector<IntensityPlane> SampleOutsideImages(const OutsideImageGrid& grid,
                                                const std::vector<std::vector<double>>& images, bool components,
                                                const std::vector<double>& distancesMm, double maxPoints, int& stride);

}  // namespace tavora::radiate
