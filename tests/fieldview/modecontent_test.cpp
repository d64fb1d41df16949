// The mode content of fields that Tavora computed itself: the projection must find each
// mode of a mixture with its power, separate the degenerate pairs, and refuse a grid that
// does not hold the guide.

#include "modemath/modecontent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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
