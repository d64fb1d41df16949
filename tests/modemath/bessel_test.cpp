#include "modemath/bessel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "reference_bessel.h"

namespace tavora {
namespace {

using testing::ReferenceBesselJ;

constexpr double kUntouched = 7.5;  // what result holds before a call that must not write it
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The start order, rule by rule and at the ends of each range, in double-precision arithmetic.
// A later rule that holds wins, so x = 10 gives 29 (not the 30 of the third rule).
TEST(MillerStartOrder, FollowsTheFourRulesInOrder) {
  struct Case {
    double x;
    int expected;
  };
  const Case cases[] = {
      {0.0001, 5},
      {0.05, 5},
      {std::nextafter(0.1, 0.0), 5},
      {0.1, 6},
      {0.5, 9},
      {std::nextafter(1.0, 0.0), 13},  // 6 + 7x rounds up to exactly 13 in double precision
      {1.0, 12},
      {3.5, 17},
      {9.4999, 28},
      {9.5, 29},
      {std::nextafter(10.0, 0.0), 29},
      {10.0, 29},
      {std::nextafter(10.0, 11.0), 29},
      {10.7, 29},
      {10.8, 30},
      {50.0, 81},
      {100.0, 146},
  };
  for (const Case& c : cases) EXPECT_EQ(MillerStartOrder(c.x), c.expected) << "x = " << c.x;
}

// Paths that give an exact value: the series term below x = 0.0001 and the seed (exactly 0)
// at the start order itself.
TEST(BesselJ, ExactValues) {
  const double h = 0.5 * 0.00005;
  struct Case {
    double n, x, expected;
  };
  const Case cases[] = {
      {0, 0.0, 1.0},
      {0, 0.0000999, 1.0},
      {0, -0.0, 1.0},
      {1, 0.0, 0.0},
      {3, 1e-20, 0.0},
      {7, 1e-25, 0.0},
      {2, 0.00005, (h / 2.0) * ((h / 1.0) * 1.0)},  // (x/2)^2 / 2!, in the order of the loop
      {5, 0.0001, 0.0},                             // N = 5 at the lower end of the recurrence
      {5, 0.05, 0.0},
      {12, 1.0, 0.0},
      {29, 10.0, 0.0},
      {146, 100.0, 0.0},
  };
  for (const Case& c : cases) {
    double result = kUntouched;
    EXPECT_TRUE(BesselJ(c.n, c.x, result)) << "n = " << c.n << ", x = " << c.x;
    EXPECT_EQ(result, c.expected) << "n = " << c.n << ", x = " << c.x;
  }
  double result = 0.0;
  BesselJ(2, 0.00005, result);
  EXPECT_NEAR(result, 3.125e-10, 1e-24);
}

// Where there is no value to give, result keeps whatever it held.
TEST(BesselJ, NoValuePathsLeaveResultUntouched) {
  struct Case {
    double n, x;
  };
  const Case cases[] = {
      {6, 0.0001},  // above N = 5
      {6, 0.05},
      {13, 1.0},  // above N = 12
      {40, 1.0},
      {30, 10.0},    // above N = 29
      {147, 100.0},  // above N = 146
      {0, std::nextafter(100.0, 101.0)},
      {0, 1e300},
      {0, kInf},
      {0, -1e-300},
      {0, -1.0},
      {0, -kInf},
      {0, kNaN},
      {-1, 0.5},  // negative and non-whole orders, on the recurrence and on the series path
      {-1, 0.00001},
      {1.5, 0.5},
      {1.5, 0.00001},
      {kNaN, 0.5},
  };
  for (const Case& c : cases) {
    double result = kUntouched;
    EXPECT_FALSE(BesselJ(c.n, c.x, result)) << "n = " << c.n << ", x = " << c.x;
    EXPECT_EQ(result, kUntouched) << "n = " << c.n << ", x = " << c.x;
  }
  // Outside the domain no order gets a value.
  for (int n = 0; n <= 150; ++n) {
    for (double x : {-0.5, 100.5}) {
      double result = kUntouched;
      EXPECT_FALSE(BesselJ(n, x, result));
      EXPECT_EQ(result, kUntouched) << "n = " << n << ", x = " << x;
    }
  }
}

// Every order up to the start order gets a value, the start order itself exactly 0, and the
// next order none.
TEST(BesselJ, HighestOrderWithAValueIsTheStartOrder) {
  for (double x = 0.0001; x <= 100.0; x *= 1.07) {
    const int top = MillerStartOrder(x);
    double result = kUntouched;
    EXPECT_TRUE(BesselJ(top - 1, x, result));
    EXPECT_NE(result, kUntouched);
    EXPECT_TRUE(BesselJ(top, x, result));
    EXPECT_EQ(result, 0.0) << "x = " << x;
    result = kUntouched;
    EXPECT_FALSE(BesselJ(top + 1, x, result));
    EXPECT_EQ(result, kUntouched) << "x = " << x;
  }
}

// expected: mpmath besselj at the double nearest to x, 40 digits, shown to 25.
struct ReferenceCase {
  int n;
  double x;
  long double expected;
};
const ReferenceCase kReference[] = {
    {0, 0.0001, 0.9999999975000000015624998L},
    {1, 0.0001, 4.999999993750000242212846e-5L},
    {2, 0.0001, 1.249999998958333453463194e-9L},
    {4, 0.0001, 2.604166665364583832789351e-19L},
    {0, 0.05, 0.9993750976494685808057647L},
    {1, 0.05, 0.02499218831375970051915775L},
    {2, 0.05, 3.124349009193844667396638e-4L},
    {4, 0.05, 1.627400726741899625737658e-8L},
    {0, 0.1, 0.9975015620660400320040779L},
    {1, 0.1, 0.049937526036242000321493L},
    {2, 0.1, 0.00124895865879991898399084L},
    {3, 0.1, 2.082031575475626489529303e-5L},
    {5, 0.1, 2.60308179096444155640458e-9L},
    {0, 0.125, 0.996097563041985204620769L},
    {1, 0.125, 0.06237800913449468109423114L},
    {2, 0.125, 0.00195058310992969288692917L},
    {3, 0.125, 4.065038325549128750230293e-5L},
    {5, 0.125, 7.942113399156105432549969e-9L},
    {0, 0.15, 0.9943829052141400246018369L},
    {1, 0.15, 0.07478926016123516987709058L},
    {2, 0.15, 0.002807230268995610662819199L},
    {3, 0.15, 7.021367864778390177843654e-5L},
    {6, 0.15, 2.469938158949923520197578e-10L},
    {0, 0.5, 0.9384698072408129042284047L},
    {1, 0.5, 0.2422684576748738863839546L},
    {2, 0.5, 0.03060402345868264130741363L},
    {4, 0.5, 1.607364763642875968400281e-4L},
    {8, 0.5, 3.758223154797609954998163e-10L},
    {0, 1, 0.7651976865579665514497175L},
    {1, 1, 0.4400505857449335159596822L},
    {2, 1, 0.1149034849319004804696469L},
    {6, 1, 2.093833800238926996560701e-5L},
    {11, 1, 1.198006746303137096494071e-11L},
    {0, 2.40482555769577, 1.322199158604134372885917e-15L},
    {0, 2.5, -0.04838377646819799632728778L},
    {1, 2.5, 0.4970941024642740380108163L},
    {2, 2.5, 0.4460590584396172267359408L},
    {7, 2.5, 7.765531875334849540486263e-4L},
    {14, 2.5, 2.349331720856586670437316e-10L},
    {0, 3.5, -0.3801277399872633773787493L},
    {1, 3.5, 0.1373775273623271857161319L},
    {2, 3.5, 0.4586291841943074835022532L},
    {8, 3.5, 0.001543046731494791757456585L},
    {16, 3.5, 3.085714718743610142348414e-10L},
    {0, 7.25, 0.2919969241917789975052566L},
    {1, 7.25, 0.0685817006531317445305749L},
    {2, 7.25, -0.2730778343564323093588911L},
    {12, 7.25, 0.003757474774647783845976093L},
    {23, 7.25, 1.62600673311157087256382e-10L},
    {0, 10, -0.2459357644513483351977609L},
    {1, 10, 0.04347274616886143666974877L},
    {2, 10, 0.2546303136851206225317106L},
    {14, 10, 0.01195716323946357850504063L},
    {28, 10, 5.093755244504225529516141e-11L},
    {0, 12.5, 0.1468840547004211023064051L},
    {1, 12.5, -0.1654838046147597184587623L},
    {2, 12.5, -0.1733614634387826572598071L},
    {16, 12.5, 0.02180502417486974054354754L},
    {31, 12.5, 1.647426225078272742972026e-10L},
    {0, 25, 0.09626678327595811617350334L},
    {1, 25, -0.1253502495802899046518093L},
    {2, 25, -0.1062948032423813085456481L},
    {24, 25, 0.1997785106699432576010487L},
    {47, 25, 4.7509101717145078193465e-10L},
    {0, 49.9593319182211, 0.05180002856139178219253071L},
    {1, 49.9593319182211, -0.09978061363945761499589096L},
    {2, 49.9593319182211, -0.0557945020584669405522913L},
    {40, 49.9593319182211, -0.1393985055035937718310678L},
    {79, 49.9593319182211, 7.61840388011968794564216e-11L},
    {0, 75, 0.03464391380509705613738426L},
    {1, 75, -0.08513999504482910394102953L},
    {2, 75, -0.03691431367295916557581172L},
    {56, 75, -0.05296657689317434945256558L},
    {112, 75, 1.747524781228805420694175e-12L},
    {0, 100, 0.01998585030422312242422839L},
    {1, 100, -0.07714535201411215803268549L},
    {2, 100, -0.0215287573445053655848821L},
    {73, 100, 0.09633817342050361437615884L},
    {145, 100, 3.081959195506426641244332e-14L},
};

TEST(BesselJ, AgreesWithMpmathWithin5e10) {
  for (const ReferenceCase& c : kReference) {
    double result = kUntouched;
    ASSERT_TRUE(BesselJ(c.n, c.x, result)) << "n = " << c.n << ", x = " << c.x;
    EXPECT_NEAR(result, static_cast<double>(c.expected), 5e-10) << "n = " << c.n << ", x = " << c.x;
  }
  // J_1(1) to 1e-9 as a user would check it, and J_0 at its first zero as the table holds it.
  double result = 0.0;
  BesselJ(1, 1.0, result);
  EXPECT_NEAR(result, 0.4400505857, 1e-9);
  BesselJ(0, 2.40482555769577, result);
  EXPECT_NEAR(result, 0.0, 1e-9);
}

// The test's own long double evaluator must be far better than the 5e-10 it judges.
TEST(ReferenceBesselJ, AgreesWithMpmathWithin1e17) {
  for (const ReferenceCase& c : kReference) {
    const long double value = ReferenceBesselJ(c.n, static_cast<long double>(c.x))[static_cast<size_t>(c.n)];
    EXPECT_NEAR(static_cast<double>(value - c.expected), 0.0, 1e-17) << "n = " << c.n << ", x = " << c.x;
  }
}

// Every order below the start order, over a dense grid of the recurrence's whole domain,
// including both sides of each rule boundary: within 5e-10 of the true value.
TEST(BesselJ, RecurrenceAccuracyOverTheDomain) {
  std::vector<double> grid;
  for (double x = 0.0001; x < 1.0; x *= 1.003) grid.push_back(x);
  for (int i = 100; i <= 10000; ++i) grid.push_back(i / 100.0);
  for (double edge : {0.1, 1.0, 10.0, 100.0}) {
    grid.push_back(edge);
    grid.push_back(std::nextafter(edge, 0.0));
  }
  double worst = 0.0;
  for (double x : grid) {
    const int top = MillerStartOrder(x);
    const std::vector<long double> exact = ReferenceBesselJ(top, static_cast<long double>(x));
    for (int n = 0; n < top; ++n) {
      double result = kUntouched;
      ASSERT_TRUE(BesselJ(n, x, result));
      const double error = std::fabs(result - static_cast<double>(exact[static_cast<size_t>(n)]));
      if (error > worst) worst = error;
      ASSERT_LE(error, 5e-10) << "n = " << n << ", x = " << x;
    }
  }
  EXPECT_GT(worst, 1e-10);  // the grid reaches the known worst regions (about 3.6e-10)
}

// Below x = 0.0001: J_0 = 1 within 2.5e-9, and for n >= 1 a relative error below
// x^2 / (4 (n + 1)).
TEST(BesselJ, SmallArgumentAccuracy) {
  for (double x = 1e-19; x < 0.0001; x *= 1.5) {
    const std::vector<long double> exact = ReferenceBesselJ(8, static_cast<long double>(x));
    double result = kUntouched;
    ASSERT_TRUE(BesselJ(0, x, result));
    EXPECT_NEAR(result, static_cast<double>(exact[0]), 2.5e-9) << "x = " << x;
    for (int n = 1; n <= 8; ++n) {
      ASSERT_TRUE(BesselJ(n, x, result));
      const double truth = static_cast<double>(exact[static_cast<size_t>(n)]);
      if (truth == 0.0) {
        EXPECT_EQ(result, 0.0);
        continue;
      }
      EXPECT_LE(std::fabs(result - truth) / truth, x * x / (4.0 * (n + 1)) + 1e-15) << "n = " << n << ", x = " << x;
    }
  }
}

}  // namespace
}  // namespace tavora
