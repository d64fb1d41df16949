/*
 * Computes the far-field pattern of a sampled aperture by direct summation, one direction at a
 * time. After the request is checked, a padded transform of the field gives the radiated power,
 * which has to be known before the directions are summed because each point's directivity divides
 * by it. The phi cuts run in order, with the thetas of a cut shared among threads, and a last
 * serial pass finds the peak.
 */
#include "radiate/farfield.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "common/constants.h"
#include "radiate/parallel.h"

namespace tavora::radiate {
namespace {

constexpr double kDeg = kFullPi / 180.0;

// The rows and columns of the grid that hold a non-zero value of any component.
struct Box {
  int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
};

// The box starts inverted (first index n, last index -1), so a field of zeros leaves i1 < i0 and
// the summation is skipped. H is read only when withH is set, since a flanged aperture may come
// without it.
Box NonZeroBox(const ApertureField& f, bool withH) {
  Box b{f.n, -1, f.n, -1};
  const std::size_t n = static_cast<std::size_t>(f.n);
  for (std::size_t k = 0; k < n * n; ++k) {
    const bool nonZero = f.ex[k] != std::complex<double>() || f.ey[k] != std::complex<double>() ||
                         (withH && (f.hx[k] != std::complex<double>() || f.hy[k] != std::complex<double>()));
    if (!nonZero) continue;
    const int i = static_cast<int>(k / n), j = static_cast<int>(k % n);
    b.i0 = std::min(b.i0, i);
    b.i1 = std::max(b.i1, i);
    b.j0 = std::min(b.j0, j);
    b.j1 = std::max(b.j1, j);
  }
  return b;
}

}  // namespace

// The comparison also sends a negative or NaN directivity to -999, so log10 gets positive values
// only.
double DecibelsOf(double directivity) { return directivity > 0.0 ? 10.0 * std::log10(directivity) : -999.0; }

std::variant<FarFieldPattern, Failure> ComputeFarField(const ApertureField& field, ApertureModel model,
                                                       const FarFieldRequest& request) {
  // This must come first: the loops below index the component vectors by n without further checks
  // and divide by quantities derived from the cell and the frequency.
  if (auto f = CheckAperture(field, model)) return *f;
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(request.thetaMaxDeg > 0.0 && request.thetaMaxDeg <= 90.0)) {
    return InputFailure("--theta-max", "the largest angle theta must be above 0 and at most 90 degrees");
  }
  if (!(request.thetaStepDeg > 0.0 && request.thetaStepDeg <= request.thetaMaxDeg)) {
    return InputFailure("--theta-step", "the step of theta must be above 0 degrees and at most the largest angle");
  }
  if (request.phisDeg.empty() && !(request.phiStepDeg > 0.0 && request.phiStepDeg <= 360.0)) {
    return InputFailure("--phi-step", "the step of phi must be above 0 and at most 360 degrees");
  }
  for (const double p : request.phisDeg) {
    if (!std::isfinite(p)) return InputFailure("--phi", "each phi cut must be a finite number of degrees");
  }
  try {
    FarFieldPattern pattern;
    pattern.model = model;
    pattern.frequencyGhz = field.frequencyGhz;
    // The 1e-9 keeps a last step that rounding puts just below a whole number: 0.3 / 0.1 comes out
    // slightly under 3 and would lose a point. A step that does not divide the range stops short
    // of it: 90 by 7 gives 13 angles, the last at 84.
    pattern.thetaCount = static_cast<int>(std::floor(request.thetaMaxDeg / request.thetaStepDeg + 1e-9)) + 1;
    std::vector<double> phis = request.phisDeg;
    if (phis.empty()) {
      // Rounding up while excluding 360 itself: a step of 5 gives 72 cuts ending at 355, a step of
      // 7 gives 52 ending at 357.
      const int count = static_cast<int>(std::ceil(360.0 / request.phiStepDeg - 1e-9));
      for (int p = 0; p < count; ++p) phis.push_back(p * request.phiStepDeg);
    }
    pattern.phiCount = static_cast<int>(phis.size());
    const int thetas = pattern.thetaCount;
    // Sized before the parallel loop, so each task writes its own element and nothing is
    // reallocated meanwhile.
    pattern.points.resize(static_cast<std::size_t>(thetas) * phis.size());

    // The radiated power: the propagating spectrum on a grid of twice the aperture's side.
    {
      // The enclosing block releases the padded spectrum buffers before the summation starts.
      const ApertureSpectrum s = TransformAperture(field, model, FastFftSize(2 * field.n), request.threads);
      pattern.radiatedPowerW = PropagatingPowerW(s, request.threads);
    }

    const bool withH = model == ApertureModel::Huygens;
    const Box box = NonZeroBox(field, withH);
    const double k = WaveNumberPerMm(field.frequencyGhz);
    const double eta = FreeSpaceImpedanceOhm();
    const double area = field.cellMm * field.cellMm;
    const std::complex<double> c(0.0, k / (2.0 * kFullPi));
    for (int p = 0; p < pattern.phiCount; ++p) {
      ForEachRow(thetas, request.threads, [&](int t) {
        const int d = p * thetas + t;
        FarFieldPoint& out = pattern.points[static_cast<std::size_t>(d)];
        out.thetaDeg = t * request.thetaStepDeg;
        out.phiDeg = phis[static_cast<std::size_t>(p)];
        const double theta = out.thetaDeg * kDeg, phi = out.phiDeg * kDeg;
        const double cp = std::cos(phi), sp = std::sin(phi), ct = std::cos(theta);
        const double kx = k * std::sin(theta) * cp, ky = k * std::sin(theta) * sp;
        std::complex<double> fx, fy, gx, gy;
        if (box.i1 >= box.i0) {
          // The phase splits into a factor in x and one in y, so the y factors are tabulated once
          // per direction and the x factor is applied once per row sum. A box of 200 by 200 points
          // then needs 400 sine and cosine pairs instead of 40000.
          std::vector<std::complex<double>> ay(static_cast<std::size_t>(box.j1 - box.j0 + 1));
          for (int j = box.j0; j <= box.j1; ++j) {
            const double y = (j - field.centerY) * field.cellMm;
            ay[static_cast<std::size_t>(j - box.j0)] = std::polar(1.0, ky * y);
          }
          for (int i = box.i0; i <= box.i1; ++i) {
            std::complex<double> rx, ry, sx, sy;
            for (int j = box.j0; j <= box.j1; ++j) {
              const std::complex<double> w = ay[static_cast<std::size_t>(j - box.j0)];
              const std::size_t at = At(i, j, field.n);
              rx += field.ex[at] * w;
              ry += field.ey[at] * w;
              if (withH) {
                sx += field.hx[at] * w;
                sy += field.hy[at] * w;
              }
            }
            const std::complex<double> wx = std::polar(1.0, kx * (i - field.centerX) * field.cellMm);
            fx += rx * wx;
            fy += ry * wx;
            gx += sx * wx;
            gy += sy * wx;
          }
        }
        fx *= area;
        fy *= area;
        gx *= area;
        gy *= area;
        // The components along the direction phi and at right angles to it, which feed E_theta and
        // E_phi.
        const std::complex<double> along = fx * cp + fy * sp, across = fy * cp - fx * sp;
        if (model == ApertureModel::Flanged) {
          out.eTheta = c * along;
          out.ePhi = c * ct * across;
        } else {
          out.eTheta = 0.5 * c * (along + eta * ct * (gy * cp - gx * sp));
          out.ePhi = 0.5 * c * (ct * across - eta * (gx * cp + gy * sp));
        }
        const double u = (std::norm(out.eTheta) + std::norm(out.ePhi)) / eta;
        // A field that radiates nothing gets directivity 0 rather than a division by zero.
        out.directivity = pattern.radiatedPowerW > 0.0 ? 4.0 * kFullPi * u / pattern.radiatedPowerW : 0.0;
      });
      if (request.progress) request.progress(p + 1, pattern.phiCount);
    }
    for (const FarFieldPoint& q : pattern.points) {
      // The strict comparison keeps the first of equal points in storage order. At theta = 0 all
      // cuts describe the same direction, so the phi reported for a peak on the axis has no
      // meaning of its own.
      if (q.directivity > pattern.peakDirectivity) {
        pattern.peakDirectivity = q.directivity;
        pattern.peakThetaDeg = q.thetaDeg;
        pattern.peakPhiDeg = q.phiDeg;
      }
    }
    return pattern;
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::Memory, {}, "not enough memory for the far-field pattern"};
  }
}

}  // namespace tavora::radiate
