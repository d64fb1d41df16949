// The intensity fit on planes outside the open end: the basis fields are the radiated modes
// read at the images' points, and a mixture radiated by the same near-field operator, imaged
// on planes in front of the guide with noise 30 dB below the peak, gives back its power
// fractions and relative phases.
#include "radiate/outsideplanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "aperturefixture.h"
#include "common/constants.h"
#include "radiate/nearfield.h"

namespace tavora::radiate {
namespace {

using testing::Mode;
using Complex = std::complex<double>;

constexpr double kDiameter = 40.0, kFrequency = 170.0, kCell = 0.5;

// The images' points, every one of the grid.
IntensityPlane Points(const OutsideImageGrid& grid, double z) {
  int stride = 0;
  const std::vector<std::vector<double>> blank(1, std::vector<double>(static_cast<std::size_t>(grid.n * grid.n)));
  return SampleOutsideImages(grid, blank, false, {z}, 1e9, stride).front();
}

TEST(OutsidePlanes, AtTheOpenEndTheFlangedFieldIsTheModeItself) {
  // z = 0 in front of a flange is the aperture: the forward and back transforms of the padded
  // window give each mode's own field at the images' points, which an off-by-one in placing
  // the aperture's grid under the images, or in reading the window, would shift by a cell.
  const std::vector<GuideMode> modes = {Mode(ModeFamily::TE, 22, 6), Mode(ModeFamily::TE, 21, 6, true),
                                        Mode(ModeFamily::TM, 3, 4)};
  const OutsideImageGrid grid{97, kCell, 47.3, 49.6};  // off the middle, off the cells
  const IntensityPlane points = Points(grid, 0.0);
  const auto result = RadiateModesToPlanes({points}, modes, kDiameter, kFrequency, ApertureModel::Flanged, grid, 2);
  ASSERT_TRUE(std::holds_alternative<OutsidePlanes>(result)) << std::get<Failure>(result).message;
  const OutsidePlanes& out = std::get<OutsidePlanes>(result);
  std::vector<Complex> ex, ey;
  out.Operators().front()->Fields(points, ex, ey);
  for (std::size_t q = 0; q < modes.size(); ++q) {
    const ModeAmplitudes a = UnitPowerAmplitudes(modes[q], kDiameter, kFrequency);
    double worst = 0, peak = 0;
    for (std::size_t i = 0; i < points.xMm.size(); ++i) {
      const ModeFieldPoint f = UnitPowerModeField(modes[q], a, kDiameter, kFrequency, points.xMm[i], points.yMm[i]);
      peak = std::max(peak, std::hypot(f.ex, f.ey));
      worst = std::max(worst, std::abs(ex[i * modes.size() + q] - f.ex) + std::abs(ey[i * modes.size() + q] - f.ey));
    }
    EXPECT_LT(worst, 1e-9 * peak) << "mode " << q;
  }
  EXPECT_GT(out.coverage.front(), 0.999);
}

// A mixture of five modes near TE22,6 (the main one rotating), radiated from the open end as
// one aperture field by PropagateToPlane on a window of `padding` points, imaged as |E|^2 on
// the grid with Gaussian noise of 1e-3 of each image's peak. The images take a window much
// wider than the fit's, to stand for a field that wraps nowhere: what the fit's window lets
// wrap back shows as a residual and as errors of the content.
struct Mixture {
  std::vector<GuideMode> basis;
  std::vector<Complex> c;
};

Mixture FiveModes() {
  Mixture m;
  m.basis = {Mode(ModeFamily::TE, 22, 6),       Mode(ModeFamily::TE, 22, 6, true), Mode(ModeFamily::TE, 21, 6),
             Mode(ModeFamily::TE, 23, 6, true), Mode(ModeFamily::TE, 19, 7),       Mode(ModeFamily::TE, 25, 5)};
  const double deg = kFullPi / 180.0;
  m.c = {std::sqrt(0.43),
         std::polar(std::sqrt(0.43), 90.0 * deg),
         std::polar(std::sqrt(0.06), 40.0 * deg),
         std::polar(std::sqrt(0.045), -120.0 * deg),
         std::polar(std::sqrt(0.025), 170.0 * deg),
         std::polar(std::sqrt(0.01), -30.0 * deg)};
  return m;
}

struct Images {
  std::vector<IntensityPlane> planes;
  std::vector<double> noiseShare;  // per plane: rms of the noise over rms of the image, the least residual
};

Images ImagesOf(const Mixture& mix, ApertureModel model, const OutsideImageGrid& grid,
                const std::vector<double>& distances, int padding, unsigned seed) {
  ApertureField sum = testing::SampledMode(mix.basis[0], kDiameter, kFrequency, 88, kDiameter / kCell);
  for (auto* v : {&sum.ex, &sum.ey, &sum.hx, &sum.hy}) std::fill(v->begin(), v->end(), Complex());
  for (std::size_t q = 0; q < mix.basis.size(); ++q) {
    const ApertureField f = testing::SampledMode(mix.basis[q], kDiameter, kFrequency, sum.n, kDiameter / kCell);
    for (std::size_t i = 0; i < f.ex.size(); ++i) {
      sum.ex[i] += mix.c[q] * f.ex[i];
      sum.ey[i] += mix.c[q] * f.ey[i];
      sum.hx[i] += mix.c[q] * f.hx[i];
      sum.hy[i] += mix.c[q] * f.hy[i];
    }
  }
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  Images out;
  for (const double z : distances) {
    PlaneRequest request;
    request.zMm = z;
    request.padding = padding;
    const auto result = PropagateToPlane(sum, model, request);
    const FieldPlane& plane = std::get<FieldPlane>(result);
    IntensityPlane image = Points(grid, z);
    double peak = 0;
    for (std::size_t i = 0; i < image.xMm.size(); ++i) {
      // Read by position: the sampled aperture's axis lies on a cell's corner, as the grid's.
      const auto u = static_cast<int>(std::lround(image.xMm[i] / kCell + plane.centerX));
      const auto v = static_cast<int>(std::lround(image.yMm[i] / kCell + plane.centerY));
      const std::size_t at = At(u, v, plane.m);
      image.total[i] = std::norm(plane.ex[at]) + std::norm(plane.ey[at]);
      peak = std::max(peak, image.total[i]);
    }
    double image2 = 0, noise2 = 0;
    for (double& v : image.total) {
      const double noise = 1e-3 * peak * gauss(random);
      image2 += v * v;
      noise2 += noise * noise;
      v += noise;
    }
    out.noiseShare.push_back(std::sqrt(noise2 / image2));
    out.planes.push_back(std::move(image));
  }
  return out;
}

TEST(OutsidePlanes, MixtureImagedInFrontOfTheOpenEndGivesBackItsContent) {
  const Mixture mix = FiveModes();
  // TE22,6 leaves at about 40 degrees: at 30 mm the cone has spread some 25 mm on each side.
  const OutsideImageGrid grid{200, kCell, 99.5, 99.5};
  const std::vector<double> distances = {5.0, 15.0, 30.0};
  for (const ApertureModel model : {ApertureModel::Flanged, ApertureModel::Huygens}) {
    SCOPED_TRACE(std::string(ApertureModelCode(model)));
    std::vector<IntensityPlane> points;
    for (const double z : distances) points.push_back(Points(grid, z));
    const auto built = RadiateModesToPlanes(points, mix.basis, kDiameter, kFrequency, model, grid);
    ASSERT_TRUE(std::holds_alternative<OutsidePlanes>(built)) << std::get<Failure>(built).message;
    const OutsidePlanes& fields = std::get<OutsidePlanes>(built);
    for (const double c : fields.coverage) EXPECT_GT(c, kOutsideCoverageLimit);
    const Images images = ImagesOf(mix, model, grid, distances, 1024, 7);
    const auto result = DecomposeIntensity(images.planes, fields.Operators(), mix.basis, kDiameter, kFrequency);
    ASSERT_TRUE(std::holds_alternative<IntensityContent>(result)) << std::get<Failure>(result).message;
    const IntensityContent& content = std::get<IntensityContent>(result);
    Complex reference;
    for (const IntensityModeRow& row : content.modes) {
      if (row.mode.m == 22 && !row.mode.xVariant) reference = row.amplitude;
    }
    for (std::size_t q = 0; q < mix.basis.size(); ++q) {
      for (const IntensityModeRow& row : content.modes) {
        if (row.mode.m != mix.basis[q].m || row.mode.xVariant != mix.basis[q].xVariant) continue;
        SCOPED_TRACE("mode " + std::to_string(q));
        EXPECT_NEAR(row.fraction, std::norm(mix.c[q]), 0.01);
        const double phase = std::arg(row.amplitude / reference) - std::arg(mix.c[q] / mix.c[0]);
        EXPECT_LT(std::fabs(std::remainder(phase, 2 * kFullPi)) * 180 / kFullPi, 2.0);
      }
    }
    // The residual beyond the noise is what the fit's window lets wrap back: little for the
    // flange; the unflanged model's waves near grazing (J / kz) wrap back at a level of 2 % at
    // 30 mm whatever the window (1536 points gives 1.8 %), and leave the content as it is.
    const double allowed = model == ApertureModel::Flanged ? 0.005 : 0.03;
    for (std::size_t p = 0; p < distances.size(); ++p) {
      const double r = content.planeResidual[p], n = images.noiseShare[p];
      EXPECT_LT(std::sqrt(std::max(0.0, r * r - n * n)), allowed) << distances[p] << " mm: residual " << r;
    }
  }
}

TEST(OutsidePlanes, ImagesSmallerThanTheBeamAreReportedAndDistancesBehindTheEndRefused) {
  const std::vector<GuideMode> modes = {Mode(ModeFamily::TE, 22, 6), Mode(ModeFamily::TE, 19, 7)};
  // The guide's circle only: at 30 mm most of the cone lies beyond the images.
  const OutsideImageGrid small{84, kCell, 41.5, 41.5};
  const auto narrow = RadiateModesToPlanes({Points(small, 0.0), Points(small, 30.0)}, modes, kDiameter, kFrequency,
                                           ApertureModel::Flanged, small);
  ASSERT_TRUE(std::holds_alternative<OutsidePlanes>(narrow));
  const OutsidePlanes& out = std::get<OutsidePlanes>(narrow);
  EXPECT_GT(out.coverage[0], kOutsideCoverageLimit);
  EXPECT_LT(out.coverage[1], 0.8);

  const auto behind = RadiateModesToPlanes({Points(small, 10.0), Points(small, -5.0)}, modes, kDiameter, kFrequency,
                                           ApertureModel::Flanged, small);
  ASSERT_TRUE(std::holds_alternative<Failure>(behind));
  EXPECT_EQ(std::get<Failure>(behind).subject, "--distances");
  const auto cutOff = RadiateModesToPlanes({Points(small, 10.0)}, {Mode(ModeFamily::TE, 22, 6)}, kDiameter, 20.0,
                                           ApertureModel::Flanged, small);
  ASSERT_TRUE(std::holds_alternative<Failure>(cutOff));
  EXPECT_EQ(std::get<Failure>(cutOff).subject, "--modes");
}

}  // namespace
}  // namespace tavora::radiate
