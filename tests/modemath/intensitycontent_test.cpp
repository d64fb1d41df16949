// The mode content from intensity images alone: seeded mixtures near TE22,6 found again to
// their power fractions and phases, modes of equal beta told apart only through the modes of
// other beta (and a co- and a counter-rotating mode alone not at all), the same numbers on any
// number of threads, and inputs the fit cannot use refused.

#include "modemath/intensitycontent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <variant>
#include <vector>

#include "intensitytrials.h"
#include "modemath/modelist.h"

namespace tavora {
namespace {

using Complex = std::complex<double>;
using testing::kTrialDiameterMm;
using testing::kTrialFrequencyGhz;

std::vector<GuideMode> Modes(const char* names) {
  auto modes = ModesOfNames(names, kTrialDiameterMm, kTrialFrequencyGhz, "modes");
  EXPECT_TRUE(std::holds_alternative<std::vector<GuideMode>>(modes));
  return std::get<std::vector<GuideMode>>(modes);
}

IntensityContent Fit(const std::vector<GuideMode>& basis, const std::vector<IntensityPlane>& planes,
                     unsigned threads = 0) {
  const GuideSectionFields fields(basis, kTrialDiameterMm, kTrialFrequencyGhz, threads);
  const std::vector<const PlaneModeFields*> operators(planes.size(), &fields);
  IntensityFitOptions options;
  options.threads = threads;
  auto result = DecomposeIntensity(planes, operators, basis, kTrialDiameterMm, kTrialFrequencyGhz, options);
  EXPECT_TRUE(std::holds_alternative<IntensityContent>(result));
  return std::get<IntensityContent>(result);
}

const IntensityModeRow& Row(const IntensityContent& content, const GuideMode& mode) {
  for (const IntensityModeRow& row : content.modes) {
    if (row.mode.family == mode.family && row.mode.m == mode.m && row.mode.n == mode.n &&
        row.mode.xVariant == mode.xVariant)
      return row;
  }
  ADD_FAILURE() << "no row for " << ModeName(mode);
  return content.modes.front();
}

// A few of the benchmark's seeded trials (bench/intensity_bench runs a hundred): 3 to 10 modes,
// 2 to 4 planes, -30 dB noise, fitted over the 20 variants of the ten TE modes nearest TE22,6.
TEST(IntensityContentTest, SeededMixturesNearTe22_6AreFoundToTheirFractionsAndPhases) {
  for (const unsigned seed : {1000u, 1001u, 1002u}) {
    const testing::TrialOutcome outcome = testing::RunIntensityTrial(seed, 64);
    EXPECT_TRUE(outcome.ok) << outcome.text;
  }
}

// Alone, (O + jX) / sqrt 2 and (O - jX) / sqrt 2 of TE22,6 give the same ring on every plane:
// the fit cannot say which turns which way, but the group's total is all the power. With a
// neighbour of other beta beside it, the beat between them fixes the sense of rotation.
TEST(IntensityContentTest, EqualBetaModesAreToldApartOnlyThroughModesOfOtherBeta) {
  const std::vector<GuideMode> pair = Modes("TE22,6");
  ASSERT_EQ(pair.size(), 2u);
  const std::vector<double> distances = {0.0, 70.0};
  std::mt19937 random(7);
  const Complex r = 1.0 / std::sqrt(2.0);
  const auto co = testing::TrialImages(pair, {r, Complex(0, 1) * r}, distances, 64, false, 0.0, random);
  const auto counter = testing::TrialImages(pair, {r, Complex(0, -1) * r}, distances, 64, false, 0.0, random);
  double largest = 0, difference = 0;
  for (std::size_t p = 0; p < co.size(); ++p) {
    for (std::size_t i = 0; i < co[p].total.size(); ++i) {
      largest = std::max(largest, co[p].total[i]);
      difference = std::max(difference, std::fabs(co[p].total[i] - counter[p].total[i]));
    }
  }
  EXPECT_LT(difference, 1e-12 * largest);
  const IntensityContent alone = Fit(pair, co);
  ASSERT_EQ(alone.groupFraction.size(), 1u);
  EXPECT_NEAR(alone.groupFraction[0], 1.0, 1e-9);
  EXPECT_NEAR(Row(alone, pair[0]).fraction, 0.5, 1e-6);  // the split in power is fixed, the sense is not
  EXPECT_NEAR(std::fabs(Row(alone, pair[1]).phaseDeg), 90.0, 1e-3);

  // With OTE21,6 at 10 %: the sense comes out, counter-rotating as counter-rotating.
  std::vector<GuideMode> basis = pair;
  for (const GuideMode& mode : Modes("TE21,6")) basis.push_back(mode);
  for (const double sense : {1.0, -1.0}) {
    const std::vector<Complex> c = {std::sqrt(0.45), Complex(0, sense) * std::sqrt(0.45), std::sqrt(0.1), 0.0};
    const auto images = testing::TrialImages(basis, c, distances, 64, false, 1e-3, random);
    const IntensityContent mixed = Fit(basis, images);
    EXPECT_NEAR(Row(mixed, basis[1]).phaseDeg - Row(mixed, basis[0]).phaseDeg, sense * 90.0, 1.0);
    EXPECT_NEAR(Row(mixed, basis[2]).fraction, 0.1, 0.005);
    EXPECT_NEAR(mixed.groupFraction[0], 0.9, 0.005);
  }
}

// TE0n and TM1n share u (J_0' = -J_1) and so beta: one group of three, however they are listed.
TEST(IntensityContentTest, Te0nAndTm1nShareAGroupOfEqualBeta) {
  const std::vector<GuideMode> modes = Modes("TE0,3 TM1,3 TE2,2");
  ASSERT_EQ(modes.size(), 5u);  // OTE0,3; OTM1,3, XTM1,3; OTE2,2, XTE2,2
  const std::vector<int> groups = EqualBetaGroups(modes, kTrialDiameterMm, kTrialFrequencyGhz);
  EXPECT_EQ(groups, (std::vector<int>{1, 1, 1, 2, 2}));
}

// |E_x|^2 and |E_y|^2 apart, and the same answer to the last digit on 1 and on 3 threads.
TEST(IntensityContentTest, ComponentImagesAndAnyThreadCountGiveTheSameAnswer) {
  const std::vector<GuideMode> basis = Modes("TE22,6 TE21,6 OTE23,6");
  const std::vector<Complex> c = {std::sqrt(0.8), 0.0, std::polar(std::sqrt(0.12), 1.0),
                                  std::polar(std::sqrt(0.08), -2.0), 0.0};
  std::mt19937 random(11);
  const auto images = testing::TrialImages(basis, c, {0.0, 45.0, 100.0}, 64, true, 1e-3, random);
  const IntensityContent one = Fit(basis, images, 1), three = Fit(basis, images, 3);
  ASSERT_EQ(one.modes.size(), three.modes.size());
  for (std::size_t k = 0; k < one.modes.size(); ++k) {
    EXPECT_EQ(one.modes[k].amplitude, three.modes[k].amplitude);
  }
  EXPECT_NEAR(Row(one, basis[2]).fraction, 0.12, 0.005);
  EXPECT_NEAR(Row(one, basis[2]).phaseDeg, 1.0 * 180.0 / kFullPi, 1.0);
  EXPECT_NEAR(Row(one, basis[3]).phaseDeg, -2.0 * 180.0 / kFullPi, 1.0);
  EXPECT_TRUE(one.converged);
  for (const double residual : one.planeResidual) EXPECT_LT(residual, 0.02);  // the noise, 1e-3 of the peak
}

TEST(IntensityContentTest, InputsTheFitCannotUseAreRefused) {
  const std::vector<GuideMode> basis = Modes("TE22,6");
  IntensityPlane dark = testing::TrialPlaneGrid(32, 0.0);
  dark.total.assign(dark.xMm.size(), 0.0);
  const GuideSectionFields fields(basis, kTrialDiameterMm, kTrialFrequencyGhz);
  const auto zero = DecomposeIntensity({dark, dark}, {&fields, &fields}, basis, kTrialDiameterMm, kTrialFrequencyGhz);
  ASSERT_TRUE(std::holds_alternative<Failure>(zero));
  EXPECT_EQ(std::get<Failure>(zero).kind, FailureKind::Refused);

  const auto unknown = ModesOfNames("TE22,6 TE99,9", kTrialDiameterMm, kTrialFrequencyGhz, "--modes");
  ASSERT_TRUE(std::holds_alternative<Failure>(unknown));
  EXPECT_NE(std::get<Failure>(unknown).message.find("TE99,9 does not propagate"), std::string::npos);
  const auto word = ModesOfNames("TE22-6", kTrialDiameterMm, kTrialFrequencyGhz, "--modes");
  ASSERT_TRUE(std::holds_alternative<Failure>(word));
  EXPECT_NE(std::get<Failure>(word).message.find("'TE22-6' is not a mode name"), std::string::npos);
  const auto zeroVariant = ModesOfNames("XTE0,2", kTrialDiameterMm, kTrialFrequencyGhz, "--modes");
  ASSERT_TRUE(std::holds_alternative<Failure>(zeroVariant));
}

}  // namespace
}  // namespace tavora
