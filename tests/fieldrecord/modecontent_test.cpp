// The mode content of fields that Tavora computed itself: the projection must find each
// mode of a mixture with its power, separate the degenerate pairs, and refuse a grid that
// does not hold the guide.

#include "modemath/modecontent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "moderuns.h"

namespace tavora {
namespace {

using testing::GuideRun;
using testing::RecordedRun;

struct Part {
  const char* pol;
  int m, n;
  double u;  // as the eigenvalue box holds it
  double power;
};

// sum of sqrt(power) e^{j phase} times each recorded run, with phases from a fixed seed.
TransverseFieldGrid Mixture(const std::vector<Part>& parts, double d, double f, int size, unsigned seed) {
  TransverseFieldGrid grid;
  grid.n = size;
  const auto points = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  grid.ex.assign(points, 0.0);
  grid.ey.assign(points, 0.0);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> phase(-180.0, 180.0);
  for (const Part& p : parts) {
    const FieldRunRecord run = RecordedRun(GuideRun(p.pol, p.m, p.n, p.u, d, f, size, phase(random)));
    grid.cellMm = run.CellMm();
    grid.centerX = run.inputs.centerX;
    grid.centerY = run.inputs.centerY;
    const FieldComponentGrid* ex = run.Find(Component::EX);
    const FieldComponentGrid* ey = run.Find(Component::EY);
    for (std::size_t k = 0; k < points; ++k) {
      grid.ex[k] += std::sqrt(p.power) * std::complex<double>(ex->values[k]);
      grid.ey[k] += std::sqrt(p.power) * std::complex<double>(ey->values[k]);
    }
  }
  return grid;
}

double FractionOf(const ModeContent& content, const Part& p) {
  for (const ModeAmplitude& a : content.modes) {
    if (PolarizationCodeOf(a.mode) == std::string(p.pol) && a.mode.m == p.m && a.mode.n == p.n) return a.fraction;
  }
  return -1;
}

TEST(ModeContent, PureHighOrderModeAtN512) {
  const Part te226{"OTE", 22, 6, 45.6243120800142, 1.0};
  const TransverseFieldGrid grid = Mixture({te226}, 100.0, 300.0, 512, 1);
  ASSERT_FALSE(CheckModeContentGrid(grid, 100.0));
  const ModeContent content = DecomposeModes(grid, 100.0, 300.0, PropagatingModes(100.0, 300.0, 0));
  ASSERT_FALSE(content.modes.empty());
  EXPECT_EQ(std::string(PolarizationCodeOf(content.modes[0].mode)), "OTE");
  EXPECT_EQ(content.modes[0].mode.m, 22);
  EXPECT_EQ(content.modes[0].mode.n, 6);
  EXPECT_GT(content.modes[0].fraction, 0.999);
  EXPECT_NEAR(content.totalPowerW, 1.0, 0.01);
  // The map is zero beyond the guide, and the default basis holds the mode.
  EXPECT_EQ(content.outsidePowerW, 0.0);
  EXPECT_LT(content.residualFraction, 1e-3);
}

// Mixtures with random phases come back with their powers; the second one is the degenerate
// pair TE01 / TM11 (one u), in which only the patterns tell the modes apart.
TEST(ModeContent, MixturesComeBackWithTheirPowers) {
  struct Case {
    double d, f;
    std::vector<Part> parts;
  };
  const Case cases[] = {
      {100.0,
       300.0,
       // clang-format off
       {{"OTE", 22, 6, 45.6243120800142, 0.8}, {"XTE", 21, 6, 44.4030039516762, 0.15},
        {"OTM", 1, 1, 3.83170597020751, 0.05}}},
      {30.0, 20.0, {{"OTE", 0, 1, 3.83170597020751, 0.6}, {"XTM", 1, 1, 3.83170597020751, 0.3},
                    {"OTM", 1, 1, 3.83170597020751, 0.1}}},
      // clang-format on
  };
  for (const Case& c : cases) {
    const TransverseFieldGrid grid = Mixture(c.parts, c.d, c.f, 512, 7);
    const ModeContent content = DecomposeModes(grid, c.d, c.f, PropagatingModes(c.d, c.f, 0));
    double listed = 0;
    for (const Part& p : c.parts) {
      EXPECT_NEAR(FractionOf(content, p), p.power, 0.002) << p.pol << p.m << "," << p.n;
      listed += FractionOf(content, p);
    }
    EXPECT_LT(1.0 - listed, 0.003);
  }
}

// The residual counts the power of the whole grid, so a field read wrongly shows as a large
// residual rather than as amplitudes fitted to the part of it inside the assumed circle. A
// mixture of TE21 and TM11 in a 20 mm guide at 30 GHz, filling the 64 x 64 grid, read right
// and read in the ways a user gets it wrong.
TEST(ModeContent, TheResidualCountsTheWholeGrid) {
  const double d = 20.0, f = 30.0;
  const TransverseFieldGrid right =
      Mixture({{"XTE", 2, 1, 3.05423692822714, 0.7}, {"OTM", 1, 1, 3.83170597020751, 0.3}}, d, f, 64, 3);
  const auto transposed = [&] {
    TransverseFieldGrid g = right;
    for (std::size_t i = 0; i < 64; ++i) {
      for (std::size_t j = 0; j < 64; ++j) {
        g.ex[i * 64 + j] = right.ex[j * 64 + i];
        g.ey[i * 64 + j] = right.ey[j * 64 + i];
      }
    }
    return g;
  };
  const auto swapped = [&] {
    TransverseFieldGrid g = right;
    std::swap(g.ex, g.ey);
    return g;
  };
  struct Case {
    const char* reading;
    TransverseFieldGrid grid;
    double diameter;  // as typed
    double minResidual, maxResidual;
    double minOutside, maxOutside;  // the fraction of the power beyond the circle
  };
  const Case cases[] = {
      {"right", right, d, 0.0, 1e-3, 0.0, 0.0},
      // The circle of 18 mm leaves the outer ring of the field out; the power there is all residual.
      {"diameter 10 % small", right, 0.9 * d, 0.10, 1.0, 0.05, 1.0},
      {"arrays transposed", transposed(), d, 0.01, 1.0, 0.0, 0.0},
      {"EX and EY swapped", swapped(), d, 0.01, 1.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const ModeContent content = DecomposeModes(c.grid, c.diameter, f, PropagatingModes(c.diameter, f, 0));
    EXPECT_GE(content.residualFraction, c.minResidual) << c.reading;
    EXPECT_LE(content.residualFraction, c.maxResidual) << c.reading;
    EXPECT_GE(content.outsideFraction, c.minOutside) << c.reading;
    EXPECT_LE(content.outsideFraction, c.maxOutside) << c.reading;
    // What lies beyond the circle no mode explains.
    EXPECT_GE(content.residualPowerW, content.outsidePowerW * (1 - 1e-12)) << c.reading;
    // The fractions are of the total, the residual included.
    double sum = content.residualFraction;
    for (const ModeAmplitude& a : content.modes) sum += a.fraction;
    EXPECT_NEAR(sum, 1.0, 1e-12) << c.reading;
  }
}

TEST(ModeContent, RefusesAGridSmallerThanTheGuide) {
  TransverseFieldGrid grid;
  grid.n = 64;
  grid.ex.assign(64 * 64, 0.0);
  grid.ey.assign(64 * 64, 0.0);
  grid.cellMm = 0.5;
  grid.centerX = grid.centerY = 31.5;
  EXPECT_FALSE(CheckModeContentGrid(grid, 31.5));  // radius 31.5 cells: just fits
  const std::optional<std::string> refusal = CheckModeContentGrid(grid, 32.0);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("larger than the 64 x 64 grid"), std::string::npos) << *refusal;
  grid.centerX = 30.0;
  EXPECT_TRUE(CheckModeContentGrid(grid, 31.5));
  grid.centerX = 31.5;
  grid.ey[3 * 64 + 7] = {0.0, std::numeric_limits<double>::quiet_NaN()};
  const std::optional<std::string> notFinite = CheckModeContentGrid(grid, 31.5);
  ASSERT_TRUE(notFinite);
  EXPECT_EQ(*notFinite, "EY: point (i, j) = (3, 7) is nan (its imaginary part; i along x, j along y)");
}

// The first point that is not a finite number, by rising i then j, and how many more there are.
TEST(ModeContent, FirstNonFinitePointNamesThePoint) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<std::complex<double>> values(4 * 4, {1.0, -1.0});
  EXPECT_FALSE(FirstNonFinitePoint(values, 4));
  values[2 * 4 + 1] = {-inf, 0.0};  // (2, 1)
  values[3 * 4 + 0] = {0.0, inf};
  values[1 * 4 + 3] = {std::nan(""), inf};  // (1, 3): before (2, 1)
  EXPECT_EQ(FirstNonFinitePoint(values, 4),
            "point (i, j) = (1, 3) is nan (its real part; i along x, j along y), and 2 more points are not finite");
  values[1 * 4 + 3] = 0.0;
  values[3 * 4 + 0] = 0.0;
  EXPECT_EQ(FirstNonFinitePoint(values, 4), "point (i, j) = (2, 1) is -inf (its real part; i along x, j along y)");
}

TEST(ModeContent, PropagatingModesListBothVariantsAboveMZero) {
  // D = 30 mm at 10 GHz: TE11 (two), TM01 (XTM only), TE21 (two).
  const std::vector<GuideMode> modes = PropagatingModes(30.0, 10.0, 0);
  std::vector<std::string> names;
  for (const GuideMode& m : modes) names.push_back(PolarizationCodeOf(m) + std::to_string(m.m) + std::to_string(m.n));
  EXPECT_EQ(names, (std::vector<std::string>{"OTE11", "XTE11", "XTM01", "OTE21", "XTE21"}));
  EXPECT_EQ(PropagatingModes(30.0, 10.0, 3).size(), 3u);
}

}  // namespace
}  // namespace tavora
