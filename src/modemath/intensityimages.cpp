/*
 * Checks a stack of square intensity images and thins it to the points inside the guide's circle,
 * one set per plane, for the fit. The check comes first, because the sampler divides by the cell
 * size and indexes the images with no tests of its own. Both work in grid cells and share the same
 * radius in cells; only the sampled points are turned into mm.
 */
#include "modemath/intensityimages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/constants.h"

namespace tavora {

std::optional<std::string> CheckIntensityImages(const IntensityImages& in, double diameterMm) {
  const std::size_t perPlane = in.components ? 2 : 1;
  if (in.distancesMm.size() < 2) return "give two planes or more (one image fixes no relative phase)";
  if (in.images.size() != in.distancesMm.size() * perPlane) {
    return std::to_string(in.distancesMm.size()) + " distances need " +
           std::to_string(in.distancesMm.size() * perPlane) + " images, not " + std::to_string(in.images.size());
  }
  const std::size_t points = static_cast<std::size_t>(in.n) * static_cast<std::size_t>(in.n);
  for (std::size_t k = 0; k < in.images.size(); ++k) {
    // The size test comes before the scan, so the (i, j) worked out below from a flat index fits
    // an N x N image.
    if (in.n < 2 || in.images[k].size() != points) return "image " + std::to_string(k + 1) + " is not N x N";
    const auto bad =
        std::find_if_not(in.images[k].begin(), in.images[k].end(), [](double v) { return std::isfinite(v); });
    if (bad != in.images[k].end()) {
      const auto at = static_cast<std::size_t>(bad - in.images[k].begin());
      const auto n = static_cast<std::size_t>(in.n);
      return "image " + std::to_string(k + 1) + ": point (i, j) = (" + std::to_string(at / n) + ", " +
             std::to_string(at % n) + ") is not a finite number (i along x, j along y)";
    }
  }
  if (!(in.cellMm > 0.0) || !std::isfinite(in.cellMm)) return "the cell size must be above 0";
  const double radius = diameterMm / 2.0 / in.cellMm;
  const double slack = 1e-3 * std::max(1.0, radius), last = in.n - 1;
  // Written as a negated "fits" so that a NaN centre is refused too. With n = 101, centre 50 and
  // radius 50.04 the slack is 0.05004, and an overhang of 0.04 cells passes.
  if (!(in.centerX - radius >= -slack && in.centerX + radius <= last + slack && in.centerY - radius >= -slack &&
        in.centerY + radius <= last + slack)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "the guide (radius %.6g cells of %.6g mm around %.6g, %.6g) is larger than the %d x %d images",
                  radius, in.cellMm, in.centerX, in.centerY, in.n, in.n);
    return std::string(text);
  }
  return std::nullopt;
}

std::vector<IntensityPlane> SampleIntensityImages(const IntensityImages& in, double diameterMm, double maxPoints,
                                                  int& stride) {
  const double radius = diameterMm / 2.0 / in.cellMm;
  const double inside = kFullPi * radius * radius;
  // Thinning by the stride in both directions divides the count by its square: radius 100 holds
  // about 31416 points, so maxPoints 5000 gives ceil(2.51) = 3 and about 3490 points. The floor of
  // 1 keeps the loops below advancing.
  stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(inside / std::max(1.0, maxPoints)))));
  std::vector<IntensityPlane> planes(in.distancesMm.size());
  const auto n = static_cast<std::size_t>(in.n);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    IntensityPlane& plane = planes[p];
    plane.zMm = in.distancesMm[p];
    for (int i = 0; i < in.n; i += stride) {
      for (int j = 0; j < in.n; j += stride) {
        const double dx = i - in.centerX, dy = j - in.centerY;
        if (dx * dx + dy * dy > radius * radius) continue;
        const std::size_t at = static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j);
        plane.xMm.push_back(dx * in.cellMm);
        plane.yMm.push_back(dy * in.cellMm);
        if (in.components) {
          // With components the images alternate, so plane 1 reads images 2 and 3.
          plane.ix.push_back(in.images[2 * p][at]);
          plane.iy.push_back(in.images[2 * p + 1][at]);
        } else {
          plane.total.push_back(in.images[p][at]);
        }
      }
    }
  }
  return planes;
}

}  // namespace tavora
