#include "modemath/widetable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modemath/eigenvalue.h"
#include "reference_bessel.h"

namespace tavora {
namespace {

using testing::ReferenceBesselJ;

const char* Name(ModeFamily family) { return family == ModeFamily::TE ? "TE" : "TM"; }
std::string Where(ModeFamily family, int m, int n) {
  return std::string(Name(family)) + " (" + std::to_string(m) + ", " + std::to_string(n) + ")";
}

// J_m (TM) or J'_m (TE) and its slope at x, from the long-double reference (about 1e-17).
std::pair<long double, long double> Evaluate(ModeFamily family, int m, long double x) {
  const std::vector<long double> j = ReferenceBesselJ(m + 1, x);
  const long double jm = j[static_cast<size_t>(m)];
  const long double dj = m == 0 ? -j[1] : (j[static_cast<size_t>(m) - 1] - j[static_cast<size_t>(m) + 1]) / 2.0L;
  if (family == ModeFamily::TM) return {jm, dj};
  const long double mm = static_cast<long double>(m) * m;
  return {dj, -dj / x - (1.0L - mm / (x * x)) * jm};
}

// Independent of the generator: each row is the double nearest to its zero. The Newton step
// f / f' is the distance from the stored double to the true zero; it is at most half a unit
// in the last place, give or take the reference's own error divided by the slope.
TEST(WideTable, EveryRowIsTheNearestDoubleToItsZero) {
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    for (const EigenRow& row : WideEigenRows(family)) {
      const auto [f, slope] = Evaluate(family, row.m, row.u);
      const long double aboveZero = f / slope;
      const long double halfUlp = (std::nextafter(row.u, 200.0) - row.u) / 2.0L;
      const long double slack = 2e-17L / std::fabs(slope);
      EXPECT_LE(std::fabs(aboveZero), halfUlp + slack) << Where(family, row.m, row.n);
    }
  }
}

// Counting the sign changes of J_m and J'_m on a fine grid up to and including 100 finds
// exactly the stored zeros, the n-th change bracketing row (m, n), and the rows ascend within
// each family. The grid's last sample is 100 itself: a zero in the last step (TM 24,21 at
// 99.9943) is a sign change between 99.99 and 100.
TEST(WideTable, RowsAreTheNthZerosAndAllOfThemBelowHundred) {
  constexpr int kOrders = 110;  // beyond the highest m of either family
  constexpr int kSamples = 10000;
  constexpr long double kStep = 100.0L / kSamples;
  std::map<std::pair<int, int>, std::vector<long double>> changes;
  std::vector<long double> previousTe(kOrders), previousTm(kOrders);
  for (int i = 1; i <= kSamples; ++i) {
    const long double x = i == kSamples ? 100.0L : i * kStep;
    const std::vector<long double> j = ReferenceBesselJ(kOrders, x);
    for (int m = 0; m < kOrders; ++m) {
      const auto k = static_cast<size_t>(m);
      const long double tm = j[k];
      const long double te = m == 0 ? -j[1] : j[k - 1] - j[k + 1];
      if (i > 1 && (tm < 0) != (previousTm[k] < 0)) changes[{1, m}].push_back(x);
      if (i > 1 && (te < 0) != (previousTe[k] < 0)) changes[{0, m}].push_back(x);
      previousTm[k] = tm;
      previousTe[k] = te;
    }
  }
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    const int key = family == ModeFamily::TE ? 0 : 1;
    size_t found = 0;
    for (int m = 0; m < kOrders; ++m) found += changes[{key, m}].size();
    const auto rows = WideEigenRows(family);
    EXPECT_EQ(found, rows.size()) << Name(family);
    for (size_t i = 0; i < rows.size(); ++i) {
      const EigenRow& row = rows[i];
      if (i > 0) {
        EXPECT_LT(rows[i - 1].u, row.u) << Where(family, row.m, row.n);
      }
      const std::vector<long double>& ends = changes[{key, row.m}];
      ASSERT_LE(static_cast<size_t>(row.n), ends.size()) << Where(family, row.m, row.n);
      const long double end = ends[static_cast<size_t>(row.n) - 1];
      EXPECT_GT(row.u, end - kStep) << Where(family, row.m, row.n);
      EXPECT_LE(row.u, end) << Where(family, row.m, row.n);
    }
  }
}

// Below 50 the wide table holds exactly the built-in modes, each within 1.5 units of the 15th
// digit of the built-in decimal (some built-in rows are one unit high); the built-in table
// itself is not changed by any of this.
TEST(WideTable, AgreesWithTheBuiltInTableBelowFifty) {
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    size_t below = 0;
    for (const EigenRow& row : WideEigenRows(family)) {
      if (row.u >= 50.0) continue;
      ++below;
      EXPECT_TRUE(InBuiltInTable(family, row.m, row.n)) << Where(family, row.m, row.n);
    }
    EXPECT_EQ(below, EigenRows(family).size()) << Name(family);
    for (const EigenRow& row : EigenRows(family)) {
      const std::optional<double> wide = WideEigenValue(family, row.m, row.n);
      ASSERT_TRUE(wide) << Where(family, row.m, row.n);
      const double unit = row.u < 10.0 ? 1e-14 : 1e-13;
      EXPECT_LE(std::fabs(*wide - row.u), 1.5 * unit) << Where(family, row.m, row.n);
    }
  }
}

TEST(WideTable, LookupByFamilyAndModeNumbers) {
  struct Case {
    ModeFamily family;
    int m, n;
    std::optional<double> u;
    bool builtIn;
  };
  const Case cases[] = {
      {ModeFamily::TE, 1, 1, 1.8411837813406593, true},
      {ModeFamily::TE, 22, 6, 45.62431208001421, true},
      {ModeFamily::TM, 22, 6, 47.42517216157514, true},
      {ModeFamily::TE, 0, 16, 51.04353518357151, false},  // the first TE0n above the built-in table
      {ModeFamily::TE, 28, 8, 60.10147963373113, false},
      {ModeFamily::TM, 24, 21, 99.99434362404943, false},  // in the last step of a 0.01 grid below 100
      {ModeFamily::TE, 0, 0, std::nullopt, false},
      {ModeFamily::TE, -1, 1, std::nullopt, false},
      {ModeFamily::TM, 120, 1, std::nullopt, false},
      {ModeFamily::TE, 1, 40, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideEigenValue(c.family, c.m, c.n), c.u) << Where(c.family, c.m, c.n);
    EXPECT_EQ(InBuiltInTable(c.family, c.m, c.n), c.builtIn) << Where(c.family, c.m, c.n);
  }
}

}  // namespace
}  // namespace tavora
