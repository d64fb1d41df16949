#pragma once
// Intensity images on an N x N grid as the planes of the fit (modemath/intensitycontent.h):
// the points inside the guide's circle, every stride-th row and column, with the stride the
// smallest that keeps about maxPoints points or fewer on each plane. The fit has a few dozen
// unknowns; tens of thousands of points fix them as well as a million, in a fraction of the time.

#include <optional>
#include <string>
#include <vector>

#include "modemath/intensitycontent.h"

namespace tavora {

struct IntensityImages {
  int n = 0;
  double cellMm = 0;
  double centerX = 0, centerY = 0;  // the guide's axis, in grid cells
  // Point (i, j) (i along x) at i * N + j: one |E|^2 image per plane, or with components two,
  // |E_x|^2 then |E_y|^2.
  std::vector<std::vector<double>> images;
  bool components = false;
  std::vector<double> distancesMm;  // one per plane
};

// Why the images cannot be used (their count, sizes, a value not finite, a grid that does not
// hold the guide), or nothing.
std::optional<std::string> CheckIntensityImages(const IntensityImages& in, double diameterMm);

// The planes, and the stride taken.
std::vector<IntensityPlane> SampleIntensityImages(const IntensityImages& in, double diameterMm, double maxPoints,
                                                  int& stride);

}  // namespace tavora
