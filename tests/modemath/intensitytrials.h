#pragma once
// Seeded trials of the mode content from intensity images: a mixture of modes near TE22,6 at
// 170 GHz in a 40 mm guide (the main mode 80 % to 95 % of the power, standing (OTE22,6) in half
// the trials and rotating, (OTE22,6 + j XTE22,6) / sqrt 2, in the other half, the rest shared at random
// by 2 to 9 neighbours, random phases), imaged at 2 to 4 planes with noise 30 dB below each
// image's peak, and decomposed again over a basis of the ten TE modes nearest TE22,6 in u,
// both angular variants of each. Shared by the test (a few seeds) and bench/intensity_bench
// (a hundred).

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "common/constants.h"
#include "modemath/intensitycontent.h"
#include "modemath/modecontent.h"

namespace tavora::testing {

inline constexpr double kTrialDiameterMm = 40.0;
inline constexpr double kTrialFrequencyGhz = 170.0;

// The ten TE modes of m >= 1 nearest TE22,6 in u (TE22,6 first), both variants: 20 modes.
inline std::vector<GuideMode> TrialBasis() {
  std::vector<GuideMode> te;
  for (const GuideMode& mode : PropagatingModes(kTrialDiameterMm, kTrialFrequencyGhz, 0)) {
    if (mode.family == ModeFamily::TE && mode.m >= 1 && !mode.xVariant) te.push_back(mode);
  }
  double u0 = 0;
  for (const GuideMode& mode : te) {
    if (mode.m == 22 && mode.n == 6) u0 = mode.u;
  }
  std::stable_sort(te.begin(), te.end(),
                   [&](const GuideMode& a, const GuideMode& b) { return std::fabs(a.u - u0) < std::fabs(b.u - u0); });
  te.resize(10);
  std::vector<GuideMode> basis;
  for (GuideMode mode : te) {
    basis.push_back(mode);
    mode.xVariant = true;
    basis.push_back(mode);
  }
  return basis;
}

// Points of an N x N grid inside the guide, in mm from the axis.
inline IntensityPlane TrialPlaneGrid(int n, double zMm) {
  IntensityPlane plane;
  plane.zMm = zMm;
  const double cell = kTrialDiameterMm / n, c = (n - 1) / 2.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = (i - c) * cell, y = (j - c) * cell;
      if (x * x + y * y > kTrialDiameterMm * kTrialDiameterMm / 4.0) continue;
      plane.xMm.push_back(x);
      plane.yMm.push_back(y);
    }
  }
  return plane;
}

// The images of coefficients c (over basis) on the planes, |E|^2 or |E_x|^2 and |E_y|^2, with
// Gaussian noise of rms noise times each image's peak.
inline std::vector<IntensityPlane> TrialImages(const std::vector<GuideMode>& basis,
                                               const std::vector<std::complex<double>>& c,
                                               const std::vector<double>& distancesMm, int n, bool components,
                                               double noise, std::mt19937& random) {
  const GuideSectionFields fields(basis, kTrialDiameterMm, kTrialFrequencyGhz);
  std::vector<IntensityPlane> planes;
  std::normal_distribution<double> gauss(0.0, 1.0);
  for (const double z : distancesMm) {
    IntensityPlane plane = TrialPlaneGrid(n, z);
    std::vector<std::complex<double>> bx, by;
    fields.Fields(plane, bx, by);
    const std::size_t k = basis.size();
    std::vector<double> ix, iy;
    double peak = 0;
    for (std::size_t i = 0; i < plane.xMm.size(); ++i) {
      std::complex<double> ex, ey;
      for (std::size_t q = 0; q < k; ++q) ex += c[q] * bx[i * k + q], ey += c[q] * by[i * k + q];
      ix.push_back(std::norm(ex));
      iy.push_back(std::norm(ey));
      peak = std::max(peak, ix.back() + iy.back());
    }
    for (std::size_t i = 0; i < ix.size(); ++i) {
      if (components) {
        plane.ix.push_back(ix[i] + noise * peak * gauss(random));
        plane.iy.push_back(iy[i] + noise * peak * gauss(random));
      } else {
        plane.total.push_back(ix[i] + iy[i] + noise * peak * gauss(random));
      }
    }
    planes.push_back(std::move(plane));
  }
  return planes;
}

struct TrialOutcome {
  bool ok = false;
  double worstFraction = 0;  // the largest |fitted - true| power fraction
  double worstPhaseDeg = 0;  // the largest phase error of a mode above 1 % of the power
  std::string text;          // what the trial was and where it went wrong
};

// What the trials vary: the noise (rms, of each image's peak), the main mode's least share of the
// power, the largest number of planes and a scale of the planes' distances (0, 40, 90, 150 mm).
struct TrialSettings {
  double noise = 1e-3;  // -30 dB
  double mainMin = 0.8;
  int planesMax = 4;
  double spacing = 1.0;
};

// A trial's mixture over TrialBasis() and its planes' count, drawn from the seed's generator.
struct TrialMixture {
  std::vector<std::complex<double>> c;
  int count = 0, planes = 0;
  double mainPower = 0;
  bool rotating = false;
  std::string Text(unsigned seed) const {
    return "seed " + std::to_string(seed) + ": " + std::to_string(count) + " modes, " + std::to_string(planes) +
           " planes, main " + std::to_string(mainPower) + (rotating ? " rotating" : " standing");
  }
};

inline TrialMixture DrawTrialMixture(std::mt19937& random, std::size_t k, const TrialSettings& settings) {
  std::uniform_int_distribution<int> modeCount(3, 10), planeCount(2, settings.planesMax);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const int count = modeCount(random), planes = planeCount(random);
  // The main mode OTE22,6 (basis 0, with XTE22,6 at 1 when it rotates), and count - 1 other
  // variants of the basis.
  std::vector<std::size_t> others;
  for (std::size_t q = 2; q < k; ++q) others.push_back(q);
  std::shuffle(others.begin(), others.end(), random);
  others.resize(static_cast<std::size_t>(count - 1));
  const double mainPower = settings.mainMin + (0.95 - settings.mainMin) * uniform(random);
  std::vector<double> weights;
  double weightSum = 0;
  for (std::size_t q = 0; q < others.size(); ++q) weightSum += weights.emplace_back(0.05 + uniform(random));
  std::vector<std::complex<double>> c(k, 0.0);
  const bool rotating = uniform(random) < 0.5;
  c[0] = std::sqrt(mainPower / (rotating ? 2.0 : 1.0));
  if (rotating) c[1] = std::complex<double>(0.0, std::sqrt(mainPower / 2.0));
  for (std::size_t q = 0; q < others.size(); ++q) {
    c[others[q]] = std::polar(std::sqrt((1.0 - mainPower) * weights[q] / weightSum), 2.0 * kFullPi * uniform(random));
  }
  return TrialMixture{c, count, planes, mainPower, rotating};
}

// A trial's fit scored against its mixture c over basis.
inline TrialOutcome ScoreTrial(const std::variant<IntensityContent, Failure>& result,
                               const std::vector<GuideMode>& basis, const std::vector<std::complex<double>>& c,
                               std::string text) {
  const std::size_t k = basis.size();
  TrialOutcome outcome;
  outcome.text = std::move(text);
  if (!std::holds_alternative<IntensityContent>(result)) {
    outcome.text += ": failed: " + std::get<Failure>(result).message;
    return outcome;
  }
  const IntensityContent& content = std::get<IntensityContent>(result);
  const auto fitted = [&](std::size_t q) {
    for (const IntensityModeRow& row : content.modes) {
      if (row.mode.m == basis[q].m && row.mode.n == basis[q].n && row.mode.xVariant == basis[q].xVariant &&
          row.mode.family == basis[q].family)
        return row;
    }
    return IntensityModeRow{};
  };
  const std::complex<double> ref = fitted(0).amplitude;
  for (std::size_t q = 0; q < k; ++q) {
    const IntensityModeRow row = fitted(q);
    const double truth = std::norm(c[q]);
    const double df = std::fabs(row.fraction - truth);
    if (df > outcome.worstFraction) outcome.worstFraction = df;
    if (truth > 0.01) {
      double dp = std::arg(row.amplitude / ref) - std::arg(c[q] / c[0]);
      dp = std::fabs(std::remainder(dp, 2.0 * kFullPi)) * 180.0 / kFullPi;
      outcome.worstPhaseDeg = std::max(outcome.worstPhaseDeg, dp);
    }
  }
  outcome.ok = outcome.worstFraction <= 0.01 && outcome.worstPhaseDeg <= 2.0;
  outcome.text += ", worst fraction error " + std::to_string(outcome.worstFraction) + ", worst phase error " +
                  std::to_string(outcome.worstPhaseDeg) + " deg, " + std::to_string(content.iterations) +
                  " iterations, residual " + std::to_string(content.planeResidual.front());
  return outcome;
}

// One seeded trial on an n x n grid.
inline TrialOutcome RunIntensityTrial(unsigned seed, int n = 96, unsigned threads = 0, TrialSettings settings = {}) {
  std::mt19937 random(seed);
  const std::vector<GuideMode> basis = TrialBasis();
  const TrialMixture mix = DrawTrialMixture(random, basis.size(), settings);
  const std::vector<double> allDistances = {0.0, 40.0, 90.0, 150.0};
  std::vector<double> distances(allDistances.begin(), allDistances.begin() + mix.planes);
  for (double& z : distances) z *= settings.spacing;
  const std::vector<IntensityPlane> images = TrialImages(basis, mix.c, distances, n, false, settings.noise, random);
  const GuideSectionFields fields(basis, kTrialDiameterMm, kTrialFrequencyGhz, threads);
  const std::vector<const PlaneModeFields*> operators(images.size(), &fields);
  IntensityFitOptions options;
  options.threads = threads;
  const auto result = DecomposeIntensity(images, operators, basis, kTrialDiameterMm, kTrialFrequencyGhz, options);
  return ScoreTrial(result, basis, mix.c, mix.Text(seed));
}

}  // namespace tavora::testing
