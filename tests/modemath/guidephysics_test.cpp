#include "modemath/guidephysics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "modemath/modechart.h"

namespace tavora {
namespace {

// Figures worked by hand from the definitions (python3, float arithmetic):
//   f_c = u c / (pi D), R_s = sqrt(pi f mu0 / sigma), alpha in Np/m times 20 / ln 10.
TEST(GuidePhysics, CausticAndBrillouinAngle) {
  // TE22,6 in a 100 mm guide at 300 GHz: r_c = 50 * 22 / 45.624 mm, f_c = 43.5381 GHz.
  EXPECT_NEAR(CausticRadiusMm(22, 45.62431208001421, 100.0), 24.10995256368707, 1e-12);
  EXPECT_NEAR(*BrillouinAngleDeg(45.62431208001421, 100.0, 300.0), 8.344588785, 1e-8);
  EXPECT_NEAR(CausticRadiusMm(0, 2.404825557695773, 30.0), 0.0, 0.0);
  // At and below cutoff there is no angle and no attenuation.
  const double u = 1.8411837813406593, d = 30.0;
  const double cutoff = u * kSiLightSpeed / (kFullPi * d * 1e-3) / 1e9;
  EXPECT_FALSE(BrillouinAngleDeg(u, d, cutoff * 0.999));
  EXPECT_FALSE(WallAttenuationDbPerM(ModeFamily::TE, 1, u, d, cutoff * 0.999, kAnnealedCopperSPerM));
  EXPECT_NEAR(*BrillouinAngleDeg(u, d, cutoff * 2.0), 30.0, 1e-9);
}

TEST(GuidePhysics, WallAttenuationByFamily) {
  struct Case {
    ModeFamily family;
    int m;
    double u, diameterMm, frequencyGhz, sigma, dbPerM;
  };
  // dB/m from the formulas, evaluated independently in python3 with mpmath at 30 digits.
  const Case cases[] = {
      {ModeFamily::TE, 1, 1.8411837813406593, 30.0, 10.0, 5.8e7, 0.03767020648363},
      {ModeFamily::TM, 0, 2.404825557695773, 30.0, 10.0, 5.8e7, 0.06226043776485},
      {ModeFamily::TE, 0, 3.8317059702075125, 30.0, 20.0, 5.8e7, 0.02656465872098},
      {ModeFamily::TE, 22, 45.62431208001421, 100.0, 300.0, 5.8e7, 0.02157916889836},
      {ModeFamily::TE, 22, 45.62431208001421, 100.0, 300.0, 1.45e7, 0.04315833779672},
  };
  for (const Case& c : cases) {
    const std::optional<double> alpha =
        WallAttenuationDbPerM(c.family, c.m, c.u, c.diameterMm, c.frequencyGhz, c.sigma);
    ASSERT_TRUE(alpha);
    EXPECT_NEAR(*alpha, c.dbPerM, 1e-12) << c.m << " " << c.u;
  }
}

// The chart carries the figures, and marks the rows of the wide table the built-in one lacks.
TEST(GuidePhysics, ChartOfTheWideTable) {
  ModeChartOptions options;
  options.table = ModeChartTable::Wide;
  const auto chart = ModeChart(100.0, 300.0, true, ModeChartOrder::FallingCutoff, options);
  size_t builtIn = 0, beyond = 0;
  for (const ModeChartEntry& e : chart) {
    EXPECT_TRUE(e.attenuationDbPerM && e.brillouinDeg) << e.row.m << "," << e.row.n;
    (e.builtIn ? builtIn : beyond) += 1;
    EXPECT_EQ(e.builtIn, e.row.u < 50.0);
  }
  EXPECT_GT(builtIn, 0u);
  EXPECT_GT(beyond, 0u);
  const auto old = ModeChart(100.0, 300.0, true, ModeChartOrder::FallingCutoff);
  EXPECT_EQ(old.size(), builtIn);
}

}  // namespace
}  // namespace tavora
