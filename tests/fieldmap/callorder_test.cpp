#include "fieldmap/callorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "modemath/bessel.h"

namespace tavora::fieldmap {
namespace {

constexpr double kP1 = 0.25, kJ1 = 0.5, kQ1 = 0.75;  // the values of a point
constexpr double kBefore = -9;                       // what the slot held before it

PointValues Point(std::uint8_t given) { return PointValues{{kP1, kJ1, kQ1}, given}; }

// What each call of a point hands back, for every combination of orders with a value.
TEST(CallOrder, EachCallHandsBackTheSlot) {
  struct Case {
    PointKind kind;
    std::uint8_t given;
    double first, second;  // the copies, in call order
  };
  constexpr std::uint8_t P = 1u << kP, J = 1u << kJ, Q = 1u << kQ;
  const Case cases[] = {
      {PointKind::Transverse, P | J | Q, kP1, kQ1}, {PointKind::Transverse, P | J, kP1, kP1},
      {PointKind::Transverse, J | Q, kBefore, kQ1}, {PointKind::Transverse, J, kBefore, kBefore},
      {PointKind::Longitudinal, P | J | Q, kJ1, 0}, {PointKind::Longitudinal, P | Q, kBefore, 0},
  };
  for (const Case& c : cases) {
    double slot = kBefore;
    double copies[2] = {0, 0};
    Replay(c.kind, Point(c.given), slot, copies);
    EXPECT_EQ(copies[0], c.first) << int(c.given);
    if (c.kind == PointKind::Transverse) {
      EXPECT_EQ(copies[1], c.second) << int(c.given);
    }
  }
  EXPECT_EQ(CopyOfP(kP1, true), -kP1);
  EXPECT_EQ(CopyOfP(kP1, false), kP1);
}

// The parallel summary and the in-order replay agree: over a column of points of every
// combination, some outside, the summary's value is the slot after replaying the column.
TEST(CallOrder, ColumnSummaryIsTheSlotAfterTheReplay) {
  std::vector<PointValues> column;
  std::vector<bool> inside;
  for (std::uint8_t g = 0; g < 8; ++g) {
    for (bool in : {true, false}) {
      PointValues v{{1.0 + g, 10.0 + g, 100.0 + g}, g};
      column.push_back(v);
      inside.push_back(in);
    }
  }
  // Every window of the column that ends at each point: the summary sees the column's end.
  for (std::size_t end = 0; end <= column.size(); ++end) {
    for (PointKind kind : {PointKind::Transverse, PointKind::Longitudinal}) {
      double slot = kBefore;
      for (std::size_t j = 0; j < end; ++j) {
        double copies[2];
        if (inside[j]) Replay(kind, column[j], slot, copies);
      }
      const ColumnLast last = SummariseColumn(static_cast<int>(end), [&](int j, PointValues& v) {
        v = column[static_cast<std::size_t>(j)];
        return static_cast<bool>(inside[static_cast<std::size_t>(j)]);
      });
      const BesselValue& s = last.Of(kind);
      EXPECT_EQ(s.given ? s.v : kBefore, slot) << end;
      SlotState state{kBefore, false};
      state.Take(s);
      EXPECT_EQ(state.reads, slot) << end;
    }
  }
}

// The three orders of one recurrence are BesselJ's, value and flag, bit for bit.
// The bisection finds the rows a scan of the whole column with the generators' inside test
// finds, wherever the centre and whatever the radius.
TEST(InsideRowsOfColumn, AreTheRowsAScanFinds) {
  struct Case {
    double cx, cy, radius;
  };
  const Case cases[] = {
      {15.5, 15.5, 15.5},  // the guide filling the grid about its middle
      {12, 12, 12},        // centre on a grid point, the rim on grid points
      {16.3, 15.8, 13},    // off the half and whole cells
      {30, 10, 20},        // partly off the grid
      {-3.5, 10, 20},      // centre beside the grid
      {10, 40, 5},         // a guide wholly below the grid: no column has rows
      {11.5, 11.5, 1000},  // every point inside
      {7, 7, 0},           // only the centre point
      {7.25, 7.5, 0.3},    // no point at all
  };
  constexpr int kN = 32;
  for (const Case& c : cases) {
    for (int i = 0; i < kN; ++i) {
      RowRun want;
      for (int j = 0; j < kN; ++j) {
        const double dx = static_cast<double>(i) - c.cx, dy = static_cast<double>(j) - c.cy;
        if (!MakesCalls(std::sqrt(dx * dx + dy * dy), c.radius)) continue;
        if (want.count == 0) want.first = j;
        want.count = j - want.first + 1;
      }
      const RowRun got = InsideRowsOfColumn(i, kN, c.cx, c.cy, c.radius);
      EXPECT_EQ(got.count, want.count) << c.cx << "," << c.cy << " R " << c.radius << " column " << i;
      if (want.count > 0) {
        EXPECT_EQ(got.first, want.first) << c.cx << "," << c.cy << " column " << i;
      }
    }
  }
}

TEST(EvaluatePoint, GivesWhatBesselJGives) {
  // At x = 5 order 20 is the start order of the recurrence: BesselJ gives its seed, 0.
  const double xs[] = {0.0, 5e-5, 0.5, 3.0, 5.0, 22.2191464829013, 99.9, 100.0, 100.5, -1.0, NAN};
  int withoutValue = 0, seeds = 0;
  for (double m : {0.0, 1.0, 20.0, 60.0}) {
    const Orders k = OrdersOf(m);
    EXPECT_EQ(k.p, m == 0.0 ? 1 : static_cast<int>(m) - 1);
    for (double x : xs) {
      const PointValues v = EvaluatePoint(x, k);
      const int orders[3] = {k.p, k.j, k.q};
      for (int c = 0; c < 3; ++c) {
        double expected = 0;
        const bool has = BesselJ(orders[c], x, expected);
        ASSERT_EQ(v.Has(static_cast<Order>(c)), has) << "m=" << m << " x=" << x << " order " << orders[c];
        if (has) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(v.value[c]), std::bit_cast<std::uint64_t>(expected))
              << "m=" << m << " x=" << x << " order " << orders[c];
        }
        withoutValue += !has;
        seeds += has && x > 0.0 && v.value[c] == 0.0;
      }
    }
  }
  EXPECT_GT(withoutValue, 10);
  EXPECT_GT(seeds, 0);
}

}  // namespace
}  // namespace tavora::fieldmap
