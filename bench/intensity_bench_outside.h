#pragma once
// The seeded trials of tests/modemath/intensitytrials.h with the images taken in front of the
// open end: the same mixtures over the same basis (the ten TE modes nearest TE22,6, both
// variants, 40 mm at 170 GHz), radiated as one aperture field by radiate's near-field operator
// on a window four times the images' side (wider than the fit's three, so that the images stand
// for a field that wraps nowhere) to 2 to 4 planes at 5, 15, 25 and 35 mm (times spacing) from
// the open end, |E|^2 on a grid of 40 mm / cells cells that covers the cone up to 45 degrees
// at the farthest plane, noise 30 dB below each image's peak; decomposed with the outside
// planes' fields (radiate/outsideplanes.h).

#include <cmath>
#include <random>

#include "intensitytrials.h"
#include "radiate/nearfield.h"
#include "radiate/outsideplanes.h"

namespace tavora::testing {

inline TrialOutcome RunOutsideIntensityTrial(unsigned seed, radiate::ApertureModel model, int cells = 96,
                                             unsigned threads = 0, TrialSettings settings = {}) {
  std::mt19937 random(seed);
  const std::vector<GuideMode> basis = TrialBasis();
  const std::size_t k = basis.size();
  const TrialMixture mix = DrawTrialMixture(random, k, settings);
  const double cell = kTrialDiameterMm / cells;
  std::vector<double> distances;
  for (int p = 0; p < mix.planes; ++p) distances.push_back((5.0 + 10.0 * p) * settings.spacing);
  // The images: the guide, the farthest plane's spread at 45 degrees and 5 mm on each side.
  const double half = kTrialDiameterMm / 2.0 + distances.back() + 5.0;
  const int n = 2 * static_cast<int>(std::ceil(half / cell));
  const radiate::OutsideImageGrid grid{n, cell, (n - 1) / 2.0, (n - 1) / 2.0};

  // The mixture in the open end, on a grid of the images' cell with its axis where theirs is.
  const int na = 2 * static_cast<int>(std::ceil(kTrialDiameterMm / 2.0 / cell)) + 4;
  radiate::ApertureField aperture;
  aperture.n = na;
  aperture.cellMm = cell;
  aperture.centerX = aperture.centerY = (na - 1) / 2.0;
  aperture.frequencyGhz = kTrialFrequencyGhz;
  const std::size_t count = static_cast<std::size_t>(na) * static_cast<std::size_t>(na);
  for (auto* v : {&aperture.ex, &aperture.ey, &aperture.hx, &aperture.hy}) v->assign(count, 0.0);
  for (std::size_t q = 0; q < k; ++q) {
    if (mix.c[q] == 0.0) continue;
    const ModeAmplitudes a = UnitPowerAmplitudes(basis[q], kTrialDiameterMm, kTrialFrequencyGhz);
    for (int i = 0; i < na; ++i) {
      for (int j = 0; j < na; ++j) {
        const ModeFieldPoint f = UnitPowerModeField(basis[q], a, kTrialDiameterMm, kTrialFrequencyGhz,
                                                    (i - aperture.centerX) * cell, (j - aperture.centerY) * cell);
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(na) + static_cast<std::size_t>(j);
        aperture.ex[at] += mix.c[q] * f.ex;
        aperture.ey[at] += mix.c[q] * f.ey;
        aperture.hx[at] += mix.c[q] * f.hx;
        aperture.hy[at] += mix.c[q] * f.hy;
      }
    }
  }
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<std::vector<double>> images;
  for (const double z : distances) {
    radiate::PlaneRequest request;
    request.zMm = z;
    request.padding = radiate::FastFftSize(4 * n);
    request.threads = threads;
    const auto plane = std::get<radiate::FieldPlane>(radiate::PropagateToPlane(aperture, model, request));
    std::vector<double>& image = images.emplace_back(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    double peak = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const auto u = static_cast<int>(std::lround(i - grid.centerX + plane.centerX));
        const auto v = static_cast<int>(std::lround(j - grid.centerY + plane.centerY));
        const std::size_t at =
            static_cast<std::size_t>(u) * static_cast<std::size_t>(plane.m) + static_cast<std::size_t>(v);
        double& value = image[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)];
        value = std::norm(plane.ex[at]) + std::norm(plane.ey[at]);
        peak = std::max(peak, value);
      }
    }
    for (double& value : image) value += settings.noise * peak * gauss(random);
  }
  int stride = 1;
  const std::vector<IntensityPlane> planes =
      radiate::SampleOutsideImages(grid, images, false, distances, 40000, stride);
  const auto fields =
      radiate::RadiateModesToPlanes(planes, basis, kTrialDiameterMm, kTrialFrequencyGhz, model, grid, threads);
  if (const Failure* f = std::get_if<Failure>(&fields)) return ScoreTrial(*f, basis, mix.c, mix.Text(seed));
  IntensityFitOptions options;
  options.threads = threads;
  const auto result = DecomposeIntensity(planes, std::get<radiate::OutsidePlanes>(fields).Operators(), basis,
                                         kTrialDiameterMm, kTrialFrequencyGhz, options);
  return ScoreTrial(result, basis, mix.c, mix.Text(seed) + ", " + std::to_string(n) + " x " + std::to_string(n));
}

}  // namespace tavora::testing
