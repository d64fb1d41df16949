// The near-field planes: distance 0 gives the aperture back, A -> B -> C equals A -> C, the
// propagating power is the same on every plane, evanescent waves decay, the padding chosen
// keeps the wrap-around below its limit; and the far field's scale agrees with its power.

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "common/constants.h"
#include "radiate/aperturefixture.h"
#include "radiate/farfield.h"
#include "radiate/nearfield.h"

namespace tavora::radiate {
namespace {

using testing::Mode;
using testing::SampledMode;

FieldPlane Plane(const ApertureField& a, ApertureModel model, double z, int padding = 0,
                 BandLimit limit = BandLimit::Default) {
  PlaneRequest r;
  r.zMm = z;
  r.padding = padding;
  r.bandLimit = limit;
  auto result = PropagateToPlane(a, model, r);
  if (const Failure* f = std::get_if<Failure>(&result)) ADD_FAILURE() << f->message;
  return std::get<FieldPlane>(std::move(result));
}

// The largest |difference| of the two planes' E at the points they share (same cell, axes
// apart by a whole number of cells), over the larger plane's peak.
double PlaneDifference(const FieldPlane& a, const FieldPlane& b) {
  const int shift = static_cast<int>(std::lround(b.centerX - a.centerX));
  double worst = 0;
  for (int i = 0; i < a.m; ++i) {
    for (int j = 0; j < a.m; ++j) {
      const int bi = i + shift, bj = j + shift;
      if (bi < 0 || bj < 0 || bi >= b.m || bj >= b.m) continue;
      const std::size_t pa = At(i, j, a.m), pb = At(bi, bj, b.m);
      const double d = std::norm(a.ex[pa] - b.ex[pb]) + std::norm(a.ey[pa] - b.ey[pb]) + std::norm(a.ez[pa] - b.ez[pb]);
      worst = std::max(worst, std::sqrt(d));
    }
  }
  return worst / std::max(a.peak, b.peak);
}

// TE11 at 30 GHz in an 18 mm guide (lambda = 10 mm) on a 64-point grid.
ApertureField SmallAperture() { return SampledMode(Mode(ModeFamily::TE, 1, 1), 18.0, 30.0, 64, 62); }

TEST(NearField, DistanceZeroGivesTheApertureBack) {
  const ApertureField a = SmallAperture();
  const FieldPlane p = Plane(a, ApertureModel::Flanged, 0.0, 96);
  const int offset = (96 - 64) / 2;
  double peak = 0, worst = 0, outside = 0;
  for (int i = 0; i < 96; ++i) {
    for (int j = 0; j < 96; ++j) {
      const std::size_t at = At(i, j, 96);
      const int si = i - offset, sj = j - offset;
      const bool inside = si >= 0 && sj >= 0 && si < 64 && sj < 64;
      const std::complex<double> ex = inside ? a.ex[At(si, sj, 64)] : 0.0;
      const std::complex<double> ey = inside ? a.ey[At(si, sj, 64)] : 0.0;
      peak = std::max(peak, std::abs(ex));
      worst = std::max({worst, std::abs(p.ex[at] - ex), std::abs(p.ey[at] - ey)});
      if (!inside) outside = std::max(outside, std::abs(p.ex[at]));
    }
  }
  EXPECT_LT(worst, 1e-12 * peak);
  EXPECT_LT(outside, 1e-12 * peak);
  EXPECT_DOUBLE_EQ(p.centerX, a.centerX + offset);
}

TEST(NearField, TwoStepsEqualOneAndThePowerStaysOnEveryPlane) {
  const ApertureField a = SmallAperture();
  for (const ApertureModel model : {ApertureModel::Flanged, ApertureModel::Huygens}) {
    SCOPED_TRACE(std::string(ApertureModelCode(model)));
    const FieldPlane b = Plane(a, model, 10.0, 512);
    const FieldPlane c = Plane(a, model, 30.0, 512);
    const FieldPlane bc = Plane(PlaneAsAperture(b), ApertureModel::Flanged, 20.0, 512);
    EXPECT_LT(PlaneDifference(bc, c), 1e-5);
    const double p0 = c.propagatingPowerW;
    EXPECT_GT(p0, 0.5);
    for (const FieldPlane* plane : {&b, &c, &bc}) {
      EXPECT_NEAR(PlanePropagatingPowerW(*plane, 0), p0, 1e-6 * p0);
    }
  }
}

TEST(NearField, EvanescentWavesDecayAndDoNotWrap) {
  // A pattern of period 4 cells of 1 mm under lambda = 10 mm: every wave of it is evanescent,
  // kz = -j sqrt((2 pi / 4)^2 - k^2) on both axes.
  ApertureField a;
  a.n = 32;
  a.cellMm = 1.0;
  a.centerX = a.centerY = 15.5;
  a.frequencyGhz = 29.9792458;
  a.ex.assign(32 * 32, 0.0);
  a.ey.assign(32 * 32, 0.0);
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) a.ex[At(i, j, 32)] = std::cos(kFullPi * i / 2.0) * std::cos(kFullPi * j / 2.0);
  }
  const double k = WaveNumberPerMm(a.frequencyGhz);
  const double kt = std::sqrt(2.0) * kFullPi / 2.0;
  const double decay = std::exp(-std::sqrt(kt * kt - k * k) * 3.0);
  const FieldPlane p = Plane(a, ApertureModel::Flanged, 3.0, 32);
  EXPECT_NEAR(p.peak, decay, 1e-9);
  EXPECT_LT(p.propagatingPowerW, 1e-20);
}

TEST(NearField, ATiltedPlaneWaveKeepsItsDirectionAndItsLongitudinalField) {
  // E = (1, 0.5, E_z) e^{-j (kx x + kz z)} on a grid that holds whole periods (the window is the
  // grid): at z the transverse field is the aperture's times e^{-j kz z} and E_z = -kx E_x / kz,
  // the divergence-free wave going towards +x and +z.
  ApertureField a;
  a.n = 32;
  a.cellMm = 1.0;
  a.centerX = a.centerY = 0.0;
  a.frequencyGhz = 29.9792458;  // lambda = 10 mm
  const double kx = 2.0 * kFullPi * 3.0 / 32.0;
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      a.ex.push_back(std::polar(1.0, -kx * i));
      a.ey.push_back(std::polar(0.5, -kx * i));
    }
  }
  const double k = WaveNumberPerMm(a.frequencyGhz), kz = std::sqrt(k * k - kx * kx);
  const double z = 7.0;
  const FieldPlane p = Plane(a, ApertureModel::Flanged, z, 32);
  double worst = 0;
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      const std::complex<double> ex = std::polar(1.0, -kx * i - kz * z);
      const std::size_t at = At(i, j, 32);
      worst =
          std::max({worst, std::abs(p.ex[at] - ex), std::abs(p.ey[at] - 0.5 * ex), std::abs(p.ez[at] + kx / kz * ex)});
    }
  }
  EXPECT_LT(worst, 1e-12);
  // With the wave's own H = K x E / (k eta) the Huygens model's two halves add up to the
  // flanged field: the currents of E and of H each give half of it.
  const double eta = FreeSpaceImpedanceOhm();
  for (std::size_t at = 0; at < a.ex.size(); ++at) {
    const std::complex<double> ez = -kx / kz * a.ex[at];
    a.hx.push_back(-kz * a.ey[at] / (k * eta));
    a.hy.push_back((kz * a.ex[at] - kx * ez) / (k * eta));
  }
  const FieldPlane h = Plane(a, ApertureModel::Huygens, z, 32);
  EXPECT_LT(PlaneDifference(h, p), 1e-12);
}

TEST(NearField, ChosenPaddingReportsWhatWrapsAround) {
  // TE01 in a guide of 6 wavelengths: a beam that stays within its cone, whose field is
  // continuous at the wall, so that its spectrum falls fast enough for a window to hold it.
  const ApertureField a = SampledMode(Mode(ModeFamily::TE, 0, 1), 18.0, 100.0, 64, 62);
  for (const double z : {1.0, 10.0, 40.0}) {
    // The full spectrum (band limit off, radiate/bandlimit_test.cpp has the limited planes).
    const FieldPlane chosen = Plane(a, ApertureModel::Flanged, z, 0, BandLimit::Off);
    EXPECT_TRUE(chosen.paddingChosen);
    const FieldPlane wide = Plane(a, ApertureModel::Flanged, z, FastFftSize(2 * chosen.m));
    const double wrap = PlaneDifference(chosen, wide);
    // The edge level the plane reports is what wraps: it bounds the error the window makes.
    EXPECT_LT(wrap, 2 * std::max(chosen.edgeLevel, kWrapLimit)) << "z = " << z << ", M = " << chosen.m;
    EXPECT_GT(wrap, 0.1 * chosen.edgeLevel) << "z = " << z << ", M = " << chosen.m;
    // The window grew as far as it needed or could: to the limit, or to its cap of 4 N.
    EXPECT_TRUE(chosen.edgeLevel <= kWrapLimit || chosen.m == 256) << "z = " << z << ", M = " << chosen.m;
  }
  // TE11 three wavelengths across radiates up to 90 degrees: the window stops at its cap and
  // says how much reaches its edge.
  const FieldPlane wide = Plane(SmallAperture(), ApertureModel::Flanged, 10.0, 0, BandLimit::Off);
  EXPECT_EQ(wide.m, 256);
  EXPECT_GT(wide.edgeLevel, kWrapLimit);
}

TEST(NearField, TheSameBitsForAnyThreadCount) {
  // Every row of a transform goes through the one row plan, whichever thread runs it: the
  // plane is the same to the last bit on 1, 3 or every core, band-limited or not.
  const ApertureField a = SampledMode(Mode(ModeFamily::TE, 1, 1), 18.0, 30.0, 64, 62);
  for (const BandLimit limit : {BandLimit::On, BandLimit::Off}) {
    PlaneRequest r;
    r.zMm = 10;
    r.padding = 200;
    r.bandLimit = limit;
    r.threads = 1;
    const FieldPlane one = std::get<FieldPlane>(PropagateToPlane(a, ApertureModel::Huygens, r));
    for (const unsigned threads : {3u, 0u}) {
      r.threads = threads;
      const FieldPlane many = std::get<FieldPlane>(PropagateToPlane(a, ApertureModel::Huygens, r));
      EXPECT_TRUE(many.ex == one.ex && many.ey == one.ey && many.ez == one.ez) << threads << " threads";
      EXPECT_EQ(many.propagatingPowerW, one.propagatingPowerW);
    }
  }
}

TEST(NearField, RefusesWhatItCannotRadiate) {
  ApertureField a = SmallAperture();
  PlaneRequest r;
  r.zMm = -1;
  auto result = PropagateToPlane(a, ApertureModel::Flanged, r);
  ASSERT_TRUE(std::holds_alternative<Failure>(result));
  EXPECT_EQ(std::get<Failure>(result).subject, "--z");
  r.zMm = 1;
  r.padding = 10;
  EXPECT_EQ(std::get<Failure>(PropagateToPlane(a, ApertureModel::Flanged, r)).subject, "--padding");
  r.padding = 0;
  a.hx.clear();
  const auto noH = PropagateToPlane(a, ApertureModel::Huygens, r);
  ASSERT_TRUE(std::holds_alternative<Failure>(noH));
  EXPECT_EQ(std::get<Failure>(noH).subject, "HX");
  a.ey[100] = std::nan("");
  EXPECT_EQ(std::get<Failure>(PropagateToPlane(a, ApertureModel::Flanged, r)).subject, "EY");
}

TEST(FarField, IntensityIntegratesToTheRadiatedPower) {
  // The sum of U dOmega over the hemisphere is the power of the propagating spectrum: the far
  // field's constant C and the spectrum's power measure the same thing.
  const ApertureField a = SampledMode(Mode(ModeFamily::TE, 1, 1), 18.0, 30.0, 64, 62);
  for (const ApertureModel model : {ApertureModel::Flanged, ApertureModel::Huygens}) {
    FarFieldRequest r;
    r.thetaStepDeg = 0.5;
    r.phiStepDeg = 2;
    const FarFieldPattern p = std::get<FarFieldPattern>(ComputeFarField(a, model, r));
    const double dt = 0.5 * kFullPi / 180, dp = 2 * kFullPi / 180;
    double sum = 0;
    for (const FarFieldPoint& q : p.points) {
      const double w = (q.thetaDeg == 0 || q.thetaDeg == 90) ? 0.5 : 1.0;  // the trapezoid's ends
      sum += w * q.directivity / (4 * kFullPi) * std::sin(q.thetaDeg * kFullPi / 180) * dt * dp;
    }
    EXPECT_NEAR(sum, 1.0, 2e-3) << ApertureModelCode(model);
    EXPECT_GT(p.peakDirectivity, 1.0);
    EXPECT_EQ(p.peakThetaDeg, 0.0);
  }
}

}  // namespace
}  // namespace tavora::radiate
