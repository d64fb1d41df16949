#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "modemath/eigenvalue.h"
#include "reference_bessel.h"

namespace tavora {
namespace {

using testing::ReferenceBesselJ;

const char* Name(ModeFamily family) { return family == ModeFamily::TE ? "TE" : "TM"; }

// Highest n for each m: every zero below 50 and nothing else.
std::map<int, int> ExpectedCoverage(ModeFamily family) {
  struct Span {
    int firstM, lastM, topN;
  };
  static const std::vector<Span> te = {{0, 0, 15},   {1, 1, 16},   {2, 3, 15},  {4, 5, 14},  {6, 7, 13},  {8, 9, 12},
                                       {10, 12, 11}, {13, 14, 10}, {15, 17, 9}, {18, 19, 8}, {20, 22, 7}, {23, 25, 6},
                                       {26, 28, 5},  {29, 32, 4},  {33, 36, 3}, {37, 40, 2}, {41, 47, 1}};
  static const std::vector<Span> tm = {{0, 0, 16},   {1, 2, 15},  {3, 4, 14},  {5, 6, 13},  {7, 8, 12},  {9, 11, 11},
                                       {12, 13, 10}, {14, 15, 9}, {16, 18, 8}, {19, 21, 7}, {22, 24, 6}, {25, 27, 5},
                                       {28, 30, 4},  {31, 34, 3}, {35, 38, 2}, {39, 43, 1}};
  std::map<int, int> coverage;
  for (const Span& s : family == ModeFamily::TE ? te : tm) {
    for (int m = s.firstM; m <= s.lastM; ++m) coverage[m] = s.topN;
  }
  return coverage;
}

TEST(EigenTable, RowCountsAndCoverage) {
  EXPECT_EQ(EigenRows(ModeFamily::TE).size(), 332u);
  EXPECT_EQ(EigenRows(ModeFamily::TM).size(), 310u);
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    std::map<int, std::vector<int>> radial;
    for (const EigenRow& row : EigenRows(family)) radial[row.m].push_back(row.n);
    std::map<int, int> coverage;
    for (auto& [m, ns] : radial) {
      // The n of one m are 1, 2, ... in ascending order of value, each once.
      for (size_t i = 0; i < ns.size(); ++i) EXPECT_EQ(ns[i], static_cast<int>(i) + 1) << Name(family) << " m = " << m;
      coverage[m] = static_cast<int>(ns.size());
    }
    EXPECT_EQ(coverage, ExpectedCoverage(family)) << Name(family);
  }
}

TEST(EigenTable, StrictlyAscendingWithinEachFamily) {
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    const auto rows = EigenRows(family);
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_LT(rows[i - 1].u, rows[i].u) << Name(family) << " row " << i;
    }
  }
}

struct Row {
  int m;
  int n;
  double u;
};

void ExpectRows(std::span<const EigenRow> actual, const std::vector<Row>& expected, size_t first) {
  for (size_t i = 0; i < expected.size(); ++i) {
    const EigenRow& row = actual[first + i];
    EXPECT_EQ(row.m, expected[i].m) << "row " << first + i;
    EXPECT_EQ(row.n, expected[i].n) << "row " << first + i;
    EXPECT_EQ(row.u, expected[i].u) << "row " << first + i;
  }
}

TEST(EigenTable, FirstAndLastRows) {
  const auto te = EigenRows(ModeFamily::TE);
  const auto tm = EigenRows(ModeFamily::TM);
  ExpectRows(te,
             {{1, 1, 1.84118378134066},
              {2, 1, 3.05423692822714},
              {0, 1, 3.83170597020751},
              {3, 1, 4.20118894121053},
              {4, 1, 5.31755312608399},
              {1, 2, 5.33144277352503}},
             0);
  ExpectRows(te, {{47, 1, 49.9371745825293}, {36, 3, 49.9450122799365}}, te.size() - 2);
  ExpectRows(tm,
             {{0, 1, 2.40482555769577},
              {1, 1, 3.83170597020751},
              {2, 1, 5.13562230184068},
              {0, 2, 5.52007811028631},
              {3, 1, 6.38016189592398},
              {1, 2, 7.01558666981562}},
             0);
  ExpectRows(tm, {{24, 6, 49.8727628890996}, {34, 3, 49.9593319182211}}, tm.size() - 2);
}

// The value of (m, n) in a family, NaN when the family has no such row.
double Lookup(ModeFamily family, int m, int n) {
  for (const EigenRow& row : EigenRows(family)) {
    if (row.m == m && row.n == n) return row.u;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// The rows held one unit above the correctly rounded zero in the 15th digit, verbatim.
struct FamilyRow {
  ModeFamily family;
  int m;
  int n;
  double u;
};
const FamilyRow kOneUnitHigh[] = {
    {ModeFamily::TE, 7, 1, 8.57783648971408},   {ModeFamily::TE, 9, 1, 10.7114339707},
    {ModeFamily::TE, 9, 2, 15.286737667333},    {ModeFamily::TE, 10, 4, 23.7607158603275},
    {ModeFamily::TE, 19, 2, 26.605533924015},   {ModeFamily::TE, 3, 8, 27.3100579302044},
    {ModeFamily::TE, 16, 3, 27.3473865140089},  {ModeFamily::TE, 13, 4, 27.4743397509683},
    {ModeFamily::TE, 11, 5, 28.4608572796549},  {ModeFamily::TE, 19, 3, 30.8241478005792},
    {ModeFamily::TE, 17, 4, 32.3108939406962},  {ModeFamily::TE, 30, 1, 32.5342235567902},
    {ModeFamily::TE, 18, 4, 33.5039293216207},  {ModeFamily::TE, 23, 4, 39.3939775319681},
    {ModeFamily::TE, 24, 5, 44.3728961136561},  {ModeFamily::TE, 42, 1, 44.830432347631},
    {ModeFamily::TE, 5, 13, 46.0585662735671},  {ModeFamily::TE, 4, 14, 47.7336675238658},
    {ModeFamily::TE, 0, 15, 47.9014608871855},  {ModeFamily::TE, 3, 15, 49.3813000923704},
    {ModeFamily::TE, 32, 4, 49.7624580966285},  {ModeFamily::TM, 12, 1, 16.6982499338483},
    {ModeFamily::TM, 8, 6, 29.5456596709986},   {ModeFamily::TM, 4, 8, 30.3710076671173},
    {ModeFamily::TM, 15, 4, 31.7334133443746},  {ModeFamily::TM, 18, 4, 35.3747172179549},
    {ModeFamily::TM, 26, 2, 36.6717302506886},  {ModeFamily::TM, 4, 10, 36.6990011287447},
    {ModeFamily::TM, 17, 5, 37.7326805220541},  {ModeFamily::TM, 9, 10, 43.8438014203374},
    {ModeFamily::TM, 10, 10, 45.2315741035351}, {ModeFamily::TM, 1, 15, 47.9014608871855},
    {ModeFamily::TM, 12, 10, 47.9742935312691}, {ModeFamily::TM, 33, 3, 48.8360295705795},
};

bool IsOneUnitHigh(ModeFamily family, int m, int n) {
  for (const FamilyRow& r : kOneUnitHigh) {
    if (r.family == family && r.m == m && r.n == n) return true;
  }
  return false;
}

TEST(EigenTable, RowsHeldOneUnitHighAreVerbatim) {
  for (const FamilyRow& r : kOneUnitHigh) {
    EXPECT_EQ(Lookup(r.family, r.m, r.n), r.u) << Name(r.family) << " (" << r.m << ", " << r.n << ")";
  }
}

TEST(EigenTable, KnownValues) {
  // J'_0 = -J_1: TE (0, n) and TM (1, n) are the same zeros, and the same doubles.
  for (int n = 1; n <= 15; ++n) {
    EXPECT_EQ(Lookup(ModeFamily::TE, 0, n), Lookup(ModeFamily::TM, 1, n)) << "n = " << n;
  }
  const double tm0[] = {2.40482555769577, 5.52007811028631, 8.65372791291101, 11.7915344390143,
                        14.9309177084878, 18.0710639679109, 21.2116366298793, 24.3524715307493,
                        27.4934791320403, 30.634606468432,  33.7758202135736, 36.917098353664,
                        40.0584257646282, 43.1997917131767, 46.3411883716618, 49.4826098973978};
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(Lookup(ModeFamily::TM, 0, n), tm0[n - 1]) << "n = " << n;
  EXPECT_EQ(Lookup(ModeFamily::TE, 1, 16), 49.4623911397028);
  EXPECT_EQ(Lookup(ModeFamily::TM, 43, 1), 49.7960975536168);
  EXPECT_EQ(Lookup(ModeFamily::TM, 31, 3), 46.5828012288236);  // the closest call of the rounding
}

// The function whose zeros a family holds (J_m for TM, J'_m for TE) and its slope at x, from
// the reference evaluator: good to about 1e-17.
struct Derivatives {
  long double f;      // J_m (TM) or J'_m (TE)
  long double slope;  // its derivative
};
Derivatives Evaluate(ModeFamily family, int m, long double x) {
  const std::vector<long double> j = ReferenceBesselJ(m + 1, x);
  const long double jm = j[static_cast<size_t>(m)];
  // J'_m = (J_(m-1) - J_(m+1)) / 2, and J'_0 = -J_1.
  const long double dj = m == 0 ? -j[1] : (j[static_cast<size_t>(m) - 1] - j[static_cast<size_t>(m) + 1]) / 2.0L;
  if (family == ModeFamily::TM) return {jm, dj};
  // Bessel's equation: J''_m = -J'_m / x - (1 - m^2 / x^2) J_m.
  const long double mm = static_cast<long double>(m) * static_cast<long double>(m);
  return {dj, -dj / x - (1.0L - mm / (x * x)) * jm};
}

// Independent of the generator: every row is a zero of J_m (TM) or J'_m (TE), written to 15
// significant digits. The Newton step f / f' gives the distance from the stored double to the
// true zero; in units of the 15th digit it is at most 1/2 for a correctly rounded row and
// between 1/2 and 3/2 (stored above the zero) for the rows held one unit high, give or take
// the half unit in the last place of the double that holds the decimal.
TEST(EigenTable, EveryRowIsAZeroToFifteenDigits) {
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    for (const EigenRow& row : EigenRows(family)) {
      const long double u = row.u;
      const Derivatives d = Evaluate(family, row.m, u);
      const std::string where =
          std::string(Name(family)) + " (" + std::to_string(row.m) + ", " + std::to_string(row.n) + ")";
      EXPECT_LT(std::fabs(static_cast<double>(d.f)), 1e-12) << where;
      const long double aboveZero = d.f / d.slope;  // u minus the true zero
      const long double unit = row.u < 10.0 ? 1e-14L : 1e-13L;
      const long double slack = (std::nextafter(row.u, 100.0) - row.u) / 2.0 + 1e-16L;
      if (IsOneUnitHigh(family, row.m, row.n)) {
        EXPECT_GE(aboveZero, 0.5L * unit - slack) << where;
        EXPECT_LE(aboveZero, 1.5L * unit + slack) << where;
      } else {
        EXPECT_LE(std::fabs(aboveZero), 0.5L * unit + slack) << where;
      }
    }
  }
}

// Also independent of the generator: counting the sign changes of J_m and J'_m on a fine grid
// up to and including 50 (a zero in the last step below 50 is a sign change between 49.99 and
// 50) finds exactly the stored zeros, the n-th change bracketing row (m, n).
TEST(EigenTable, RowsAreTheNthZerosAndAllOfThemBelowFifty) {
  constexpr int kOrders = 50;  // beyond the highest m of either family
  constexpr int kSamples = 5000;
  constexpr long double kStep = 50.0L / kSamples;
  std::map<std::pair<int, int>, std::vector<long double>> changes;  // (family, m) -> bracket ends
  std::vector<long double> previousTe(kOrders), previousTm(kOrders);
  for (int i = 1; i <= kSamples; ++i) {
    const long double x = i == kSamples ? 50.0L : i * kStep;
    const std::vector<long double> j = ReferenceBesselJ(kOrders, x);
    for (int m = 0; m < kOrders; ++m) {
      const long double tm = j[static_cast<size_t>(m)];
      const long double te = m == 0 ? -j[1] : j[static_cast<size_t>(m) - 1] - j[static_cast<size_t>(m) + 1];
      if (i > 1 && (tm < 0) != (previousTm[static_cast<size_t>(m)] < 0)) changes[{1, m}].push_back(x);
      if (i > 1 && (te < 0) != (previousTe[static_cast<size_t>(m)] < 0)) changes[{0, m}].push_back(x);
      previousTm[static_cast<size_t>(m)] = tm;
      previousTe[static_cast<size_t>(m)] = te;
    }
  }
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    const int key = family == ModeFamily::TE ? 0 : 1;
    size_t found = 0;
    for (int m = 0; m < kOrders; ++m) found += changes[{key, m}].size();
    EXPECT_EQ(found, EigenRows(family).size()) << Name(family);
    for (const EigenRow& row : EigenRows(family)) {
      const std::vector<long double>& ends = changes[{key, row.m}];
      ASSERT_LE(static_cast<size_t>(row.n), ends.size()) << Name(family) << " m = " << row.m;
      const long double end = ends[static_cast<size_t>(row.n) - 1];
      EXPECT_GT(row.u, end - kStep) << Name(family) << " (" << row.m << ", " << row.n << ")";
      EXPECT_LE(row.u, end) << Name(family) << " (" << row.m << ", " << row.n << ")";
    }
  }
}

// Lookup: each polarization code finds every row of its family, and nothing else.
TEST(FindEigenValueUmn, FindsEveryRowUnderBothCodesOfItsFamily) {
  for (ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
    const char* codes[2] = {family == ModeFamily::TE ? "OTE" : "OTM", family == ModeFamily::TE ? "XTE" : "XTM"};
    std::map<std::pair<int, int>, double> rows;
    for (const EigenRow& row : EigenRows(family)) rows[{row.m, row.n}] = row.u;
    for (const char* code : codes) {
      for (int m = -1; m <= 50; ++m) {
        for (int n = -1; n <= 18; ++n) {
          Value umn = -3.0;
          FindEigenValueUmn(code, m, n, umn);
          const auto found = rows.find({m, n});
          EXPECT_EQ(umn, found == rows.end() ? Value(-3.0) : Value(found->second))
              << code << " (" << m << ", " << n << ")";
        }
      }
    }
  }
}

TEST(FindEigenValueUmn, EdgeCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* polarization;
    double m, n;
    double expected;  // NaN: no match, umn untouched
  };
  const Case cases[] = {
      {"OTE", 1, 1, 1.84118378134066},
      {"XTE", 1, 1, 1.84118378134066},
      {"OTM", 0, 1, 2.40482555769577},
      {"XTM", 0, 1, 2.40482555769577},
      {"OTE", 0, 1, 3.83170597020751},
      {"OTM", 1, 1, 3.83170597020751},
      {"OTE", 7, 1, 8.57783648971408},
      {"OTE", 9, 1, 10.7114339707},
      {"OTE", 1, 16, 49.4623911397028},
      {"OTE", 0, 16, nan},
      {"OTM", 0, 16, 49.4826098973978},
      {"OTM", 0, 17, nan},
      {"OTE", 47, 1, 49.9371745825293},
      {"OTE", 48, 1, nan},
      {"OTM", 43, 1, 49.7960975536168},
      {"OTM", 44, 1, nan},
      {"OTE", 1.5, 1, nan},
      {"OTE", 1, 0, nan},
      {"OTE", -1, 1, nan},
      {"OTE", 1, 1.5, nan},
      {"OTE", nan, 1, nan},
      {"", 1, 1, nan},
      {"ote", 1, 1, nan},
      {"TE", 1, 1, nan},
      {"OTE ", 1, 1, nan},
      {"OTX", 1, 1, nan},
      {"OTE", 1.0000000000000002, 1, nan},
  };
  // No match must leave every kind of content exactly as it was.
  const Value before[] = {Value(2.0), Value("abc"), Value()};
  for (const Case& c : cases) {
    for (const Value& start : before) {
      Value umn = start;
      FindEigenValueUmn(c.polarization, c.m, c.n, umn);
      const Value expected = std::isnan(c.expected) ? start : Value(c.expected);
      EXPECT_EQ(umn, expected) << '"' << c.polarization << "\" (" << c.m << ", " << c.n << ")";
    }
  }
}

TEST(FindEigenValueUmn, MissAfterHitKeepsTheHit) {
  Value umn = 2.0;
  FindEigenValueUmn("OTM", 2, 1, umn);
  EXPECT_EQ(umn, Value(5.13562230184068));
  FindEigenValueUmn("OTM", 2, 20, umn);
  EXPECT_EQ(umn, Value(5.13562230184068));
}

}  // namespace
}  // namespace tavora
