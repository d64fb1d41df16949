/*
 * Radiates the guide's basis modes from the open end to the planes of the images and keeps their
 * fields at the image points, ready for the intensity fit. RadiateModesToPlanes checks the input,
 * lays an aperture grid on the images' points, picks one window side for all the work and shares
 * the (plane, mode) pieces among threads. A piece samples its mode, calls PropagateToPlane, and
 * fills one column of its plane's arrays plus one coverage and one edge value, so that the threads
 * write in common only the piece counter and the failure state. SampleOutsideImages turns the
 * images into such planes.
 */
#include "radiate/outsideplanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <thread>

#include "radiate/fftplan.h"
#include "radiate/nearfield.h"
#include "radiate/parallel.h"

namespace tavora::radiate {
namespace {

using Complex = std::complex<double>;

// The buffers the pieces running side by side may hold together; beyond it fewer run at once.
constexpr double kMemoryBudgetBytes = 2.0 * 1024 * 1024 * 1024;

// The aperture's grid: the guide's circle with two cells to spare, its points on the images'
// points. Image point i is aperture point i - shiftX.
struct ApertureGrid {
  int n = 0, shiftX = 0, shiftY = 0;
  // The guide's axis in aperture points. It keeps the fraction of a cell of the images' centre,
  // which is what makes the two grids share points.
  double centerX = 0, centerY = 0;
};

// The floor takes whole cells off the images' centre, so the shift is an integer and the fraction
// stays in the aperture's centre. With a diameter of 20 mm, cells of 0.5 mm and the centre at
// 63.5: half = 20 + 2 = 22, n = 46, shift = 63 - 22 = 41, and the aperture's centre is 22.5. The
// shift is negative when the images start closer to the axis than half cells.
ApertureGrid GridOfAperture(const OutsideImageGrid& grid, double diameterMm) {
  const int half = static_cast<int>(std::ceil(diameterMm / 2.0 / grid.cellMm)) + 2;
  ApertureGrid a;
  a.n = 2 * half + 2;
  a.shiftX = static_cast<int>(std::floor(grid.centerX)) - half;
  a.shiftY = static_cast<int>(std::floor(grid.centerY)) - half;
  a.centerX = grid.centerX - a.shiftX;
  a.centerY = grid.centerY - a.shiftY;
  return a;
}

// The window's offset of aperture point 0, as PropagateToPlane places it.
int OffsetOf(int m, const ApertureGrid& a) { return (m - a.n) / 2; }

// Whether the M x M window holds the images' rows first .. last (in window points) with spare
// points to spare on each side.
bool Holds(int m, int first, int last, int spare) { return first >= spare && last <= m - 1 - spare; }

// The smallest fast side from `least` up that holds the images with their own width to spare on
// each side; 0 beyond kMaxPadding.
int WindowSide(const OutsideImageGrid& grid, const ApertureGrid& a, int least, int spare) {
  int m = FastFftSize(least);
  while (m <= kMaxPadding) {
    // The offset moves with m, so both axes are tested again for each side. Images of 128 x 128
    // centred at 63.5, with the 46-point aperture shifted by 41, get o = 169 at m = 384: their
    // points run from 128 to 255, which leaves exactly 128 to spare at both ends.
    const int o = OffsetOf(m, a);
    if (Holds(m, o - a.shiftX, o - a.shiftX + grid.n - 1, spare) &&
        Holds(m, o - a.shiftY, o - a.shiftY + grid.n - 1, spare))
      return m;
    m = FastFftSize(m + 1);
  }
  return 0;
}

// Samples one mode on the aperture's grid. The centre is given in aperture points, so
// PropagateToPlane sees the guide's axis where the images have it.
ApertureField ModeAperture(const GuideMode& mode, double diameterMm, double frequencyGhz, double cellMm,
                           const ApertureGrid& g, ApertureModel model) {
  ApertureField f;
  f.n = g.n;
  f.cellMm = cellMm;
  f.centerX = g.centerX;
  f.centerY = g.centerY;
  f.frequencyGhz = frequencyGhz;
  // At(n, 0, n) is n * n worked out in size_t, one past the last point's index.
  const std::size_t count = At(g.n, 0, g.n);
  const bool h = model == ApertureModel::Huygens;
  f.ex.resize(count);
  f.ey.resize(count);
  if (h) {
    f.hx.resize(count);
    f.hy.resize(count);
  }
  const ModeAmplitudes amplitudes = UnitPowerAmplitudes(mode, diameterMm, frequencyGhz);
  for (int i = 0; i < g.n; ++i) {
    for (int j = 0; j < g.n; ++j) {
      // 0 outside the circle: the guide's wall ends the field there.
      const ModeFieldPoint p = UnitPowerModeField(mode, amplitudes, diameterMm, frequencyGhz, (i - g.centerX) * cellMm,
                                                  (j - g.centerY) * cellMm);
      const std::size_t at = At(i, j, g.n);
      f.ex[at] = p.ex;
      f.ey[at] = p.ey;
      if (h) {
        f.hx[at] = p.hx;
        f.hy[at] = p.hy;
      }
    }
  }
  return f;
}

// The plane's E_x, E_y at (x, y) mm: the window's point itself when (x, y) lies on one (the
// images' points do), else bilinear between the four around it; 0 outside the window.
void Read(const FieldPlane& plane, double xMm, double yMm, Complex& ex, Complex& ey) {
  const double u = xMm / plane.cellMm + plane.centerX, v = yMm / plane.cellMm + plane.centerY;
  const double ru = std::round(u), rv = std::round(v);
  const int m = plane.m;
  const auto inside = [m](double a) { return a >= 0.0 && a <= m - 1; };
  // Tested before an index is formed; a NaN coordinate fails the test too and reads as 0.
  if (!inside(u) || !inside(v)) {
    ex = ey = 0.0;
    return;
  }
  // Image points meet window points only up to rounding, so 1e-6 of a cell counts as a hit and the
  // stored value is taken unblended.
  if (std::fabs(u - ru) < 1e-6 && std::fabs(v - rv) < 1e-6) {
    const std::size_t at = At(static_cast<int>(ru), static_cast<int>(rv), m);
    ex = plane.ex[at];
    ey = plane.ey[at];
    return;
  }
  // Capped at m - 2 so that i + 1 and j + 1 stay in the window: u = m - 1 gives i = m - 2 and a =
  // 1, all the weight on the last point.
  const int i = std::min(m - 2, static_cast<int>(std::floor(u))), j = std::min(m - 2, static_cast<int>(std::floor(v)));
  const double a = u - i, b = v - j;
  const auto mix = [&](const std::vector<Complex>& f) {
    return (1 - a) * ((1 - b) * f[At(i, j, m)] + b * f[At(i, j + 1, m)]) +
           a * ((1 - b) * f[At(i + 1, j, m)] + b * f[At(i + 1, j + 1, m)]);
  };
  ex = mix(plane.ex);
  ey = mix(plane.ey);
}

}  // namespace

// The plane argument is not looked at. The stored arrays are copied whole, so the caller must pass
// the plane they were read for, with its points in the same order.
void OutsidePlaneFields::Fields(const IntensityPlane&, std::vector<Complex>& outX, std::vector<Complex>& outY) const {
  outX = ex;
  outY = ey;
}

// The pointers lead into planes, in plane order, and hold only while this object lives and planes
// is not resized.
std::vector<const PlaneModeFields*> OutsidePlanes::Operators() const {
  std::vector<const PlaneModeFields*> operators;
  for (const OutsidePlaneFields& p : planes) operators.push_back(&p);
  return operators;
}

// All checks come before the first transform, so bad input costs no work. Modes must be non-empty
// for the search of the least covered one at the end; an empty list of planes is accepted and
// gives empty results.
std::variant<OutsidePlanes, Failure> RadiateModesToPlanes(const std::vector<IntensityPlane>& planes,
                                                          const std::vector<GuideMode>& modes, double diameterMm,
                                                          double frequencyGhz, ApertureModel model,
                                                          const OutsideImageGrid& grid, unsigned threads, int padding) {
  if (modes.empty()) return InputFailure("--modes", "no modes to fit");
  // Written as !(x > 0) so that NaN is refused as well.
  if (!(grid.cellMm > 0.0) || !std::isfinite(grid.cellMm))
    return InputFailure("--cell-mm", "the grid cell width must be a positive number of mm");
  if (!(diameterMm > 0.0) || !(frequencyGhz > 0.0))
    return InputFailure("--diameter", "the diameter and the frequency must be above 0");
  for (const IntensityPlane& plane : planes) {
    if (!(plane.zMm >= 0.0) || !std::isfinite(plane.zMm)) {
      return InputFailure("--distances",
                          "outside the guide the planes lie in front of the open end: their "
                          "distances from it must be 0 or more mm, not " +
                              std::to_string(plane.zMm));
    }
  }
  for (const GuideMode& mode : modes) {
    if (!(PropagationConstantPerMm(mode, diameterMm, frequencyGhz) > 0.0)) {
      return InputFailure("--modes", std::string(PolarizationCodeOf(mode)) + std::to_string(mode.m) + "," +
                                         std::to_string(mode.n) +
                                         " does not propagate in this guide at this frequency");
    }
  }
  const ApertureGrid aperture = GridOfAperture(grid, diameterMm);
  // A given side needs only to hold the images, with no spare points; a chosen one starts at twice
  // the aperture or three times the images, whichever is larger.
  const int m = padding != 0 ? WindowSide(grid, aperture, padding, 0)
                             : WindowSide(grid, aperture, std::max(2 * aperture.n, 3 * grid.n), grid.n);
  // WindowSide moves up to the next side that fits, so any change means the given one was unfit:
  // 385 = 5 * 7 * 11 becomes at least 392 and is refused.
  if (padding != 0 && m != padding) {
    return InputFailure("--padding", "a window of " + std::to_string(padding) + " points a side does not hold the " +
                                         std::to_string(grid.n) + " x " + std::to_string(grid.n) +
                                         " images around the guide's axis, or is not 2^a 3^b 5^c 7^d");
  }
  if (m == 0) {
    return InputFailure("--cell-mm", "images of " + std::to_string(grid.n) + " x " + std::to_string(grid.n) +
                                         " points need a window beyond " + std::to_string(kMaxPadding) +
                                         " points a side");
  }
  const std::size_t k = modes.size(), planeCount = planes.size(), pieces = k * planeCount;
  OutsidePlanes out;
  out.model = model;
  out.padding = m;
  out.planes.resize(planeCount);
  // Sized before the threads start: a piece then writes only its own elements, and no array is
  // reallocated under another thread.
  for (std::size_t p = 0; p < planeCount; ++p) {
    out.planes[p].ex.assign(planes[p].xMm.size() * k, 0.0);
    out.planes[p].ey.assign(planes[p].xMm.size() * k, 0.0);
  }
  std::vector<double> coverage(pieces, 1.0), edge(pieces, 0.0);
  // The images' rectangle in window points (the same on every plane).
  const int offset = OffsetOf(m, aperture);
  const int x0 = offset - aperture.shiftX, y0 = offset - aperture.shiftY;

  // Each piece holds its transforms' buffers and the plane: about (buffers + 3) M^2 complex.
  const double pieceBytes = ((model == ApertureModel::Huygens ? 7.0 : 5.0) + 3.0) * m * double(m) * 16.0;
  unsigned workers = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
  // For M = 1024 a flanged piece counts 8 * 1024^2 * 16 bytes = 128 MiB, so at most 16 run at
  // once; a Huygens piece counts 160 MiB, so 12. The lower bound of 1 lets a piece larger than the
  // whole budget still run, alone.
  workers = static_cast<unsigned>(std::max(1.0, std::min<double>(workers, kMemoryBudgetBytes / pieceBytes)));
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, pieces));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  Failure failure;
  // Only the first thread to fail writes failure; it is read after the joins.
  std::atomic_flag failureTaken = ATOMIC_FLAG_INIT;
  const auto work = [&] {
    // Piece w: mode w % K on plane w / K, so that the planes of one mode share no aperture work
    // but the first pieces spread over the modes.
    for (std::size_t w = next++; w < pieces && !failed; w = next++) {
      const std::size_t q = w % k, p = w / k;
      const ApertureField field = ModeAperture(modes[q], diameterMm, frequencyGhz, grid.cellMm, aperture, model);
      PlaneRequest request;
      request.zMm = planes[p].zMm;
      // The same side for each piece keeps x0 and y0 valid for all of them. Being a given padding,
      // it also leaves the band limit off under BandLimit::Default.
      request.padding = m;
      request.threads = 1;
      auto result = PropagateToPlane(field, model, request);
      if (const Failure* f = std::get_if<Failure>(&result)) {
        if (!failureTaken.test_and_set()) failure = *f;
        failed = true;
        return;
      }
      const FieldPlane& plane = std::get<FieldPlane>(result);
      const IntensityPlane& points = planes[p];
      OutsidePlaneFields& target = out.planes[p];
      // Column q of the point-by-mode array belongs to this piece alone, so no lock is needed.
      for (std::size_t i = 0; i < points.xMm.size(); ++i)
        Read(plane, points.xMm[i], points.yMm[i], target.ex[i * k + q], target.ey[i * k + q]);
      double all = 0, within = 0;
      for (int i = 0; i < m; ++i) {
        double row = 0;
        for (int j = 0; j < m; ++j) {
          const std::size_t at = At(i, j, m);
          // The transverse |E|^2, what the images and the fit hold.
          const double a = std::norm(plane.ex[at]) + std::norm(plane.ey[at]);
          row += a;
          if (i >= x0 && i < x0 + grid.n && j >= y0 && j < y0 + grid.n) within += a;
        }
        all += row;
      }
      // A plane with no field at all counts as fully covered, which avoids 0 / 0.
      coverage[w] = all > 0.0 ? within / all : 1.0;
      edge[w] = plane.edgeLevel;
    }
  };
  try {
    std::vector<std::thread> pool;
    // Starts one thread fewer than workers, since the calling thread works through pieces too.
    for (unsigned t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::Memory, "--cell-mm", "not enough memory for the padded transforms"};
  }
  if (failed) return failure;
  // Reduces the pieces to one entry per plane. The comparison is strict, so among equally covered
  // modes the lowest index is kept.
  for (std::size_t p = 0; p < planeCount; ++p) {
    std::size_t least = 0;
    double level = 0;
    for (std::size_t q = 0; q < k; ++q) {
      if (coverage[p * k + q] < coverage[p * k + least]) least = q;
      level = std::max(level, edge[p * k + q]);
    }
    out.coverage.push_back(coverage[p * k + least]);
    out.leastCovered.push_back(least);
    out.edgeLevel.push_back(level);
  }
  return out;
}

std::vector<IntensityPlane> SampleOutsideImages(const OutsideImageGrid& grid,
                                                const std::vector<std::vector<double>>& images, bool components,
                                                const std::vector<double>& distancesMm, double maxPoints, int& stride) {
  const double all = static_cast<double>(grid.n) * grid.n;
  // For n = 128 and maxPoints = 4000, sqrt(16384 / 4000) = 2.02 rounds up to 3, which keeps 43 x
  // 43 = 1849 points. A maxPoints below 1 counts as 1.
  stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(all / std::max(1.0, maxPoints)))));
  std::vector<IntensityPlane> planes(distancesMm.size());
  const auto n = static_cast<std::size_t>(grid.n);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    IntensityPlane& plane = planes[p];
    plane.zMm = distancesMm[p];
    for (int i = 0; i < grid.n; i += stride) {
      for (int j = 0; j < grid.n; j += stride) {
        const std::size_t at = static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j);
        // Computed from the full grid's indices, so a thinned point keeps its true place and still
        // falls on a window point in Read.
        plane.xMm.push_back((i - grid.centerX) * grid.cellMm);
        plane.yMm.push_back((j - grid.centerY) * grid.cellMm);
        // With components the images come in pairs, 2p and 2p + 1 for plane p; the caller must
        // supply that many, each with n * n values.
        if (components) {
          plane.ix.push_back(images[2 * p][at]);
          plane.iy.push_back(images[2 * p + 1][at]);
        } else {
          plane.total.push_back(images[p][at]);
        }
      }
    }
  }
  return planes;
}

}  // namespace tavora::radiate
