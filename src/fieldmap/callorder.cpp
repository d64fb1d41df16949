/*
 * Follows a run's Bessel values through the shared slot without visiting every grid point in turn.
 * One recurrence yields a point's three orders, bisection bounds a column's inside rows, and
 * column summaries computed beforehand carry the slot across a generator. The caller's SlotState
 * links the generators, so they must pass through it in run order.
 */
#include "fieldmap/callorder.h"

#include <algorithm>
#include <cmath>

#include "modemath/bessel.h"
#include "modemath/wavelengths.h"

namespace tavora::fieldmap {
namespace {

// BesselJ at u through the slot.
double CallAtU(double order, double u, SlotState& slot) {
  double result = 0;
  // When BesselJ gives no value the slot stays as it was, and the caller gets the carried value.
  if (BesselJ(order, u, result)) slot.Give(result);
  return slot.reads;
}

}  // namespace

RowRun InsideRowsOfColumn(int i, int n, double centerX, double centerY, double radius) {
  const double dx = static_cast<double>(i) - centerX;
  const auto inside = [&](int j) {
    const double dy = static_cast<double>(j) - centerY;
    return MakesCalls(std::sqrt(dx * dx + dy * dy), radius);
  };
  // The row nearest the centre's; r is least there.
  const double nearest = std::clamp(std::round(centerY), 0.0, static_cast<double>(n - 1));
  // A NaN centre passes through the clamp, and converting it to int would be undefined, so row 0
  // stands in.
  const int middle = std::isfinite(nearest) ? static_cast<int>(nearest) : 0;
  if (n <= 0 || !inside(middle)) return {};
  // The last inside row at or above the middle, and the first at or below it.
  int low = middle, high = n - 1;  // inside(low) holds
  while (low < high) {
    // Rounded up so that low = mid always advances: with low 3 and high 4, rounding down would
    // give 3 again and never end.
    const int mid = low + (high - low + 1) / 2;
    if (inside(mid)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  const int last = low;
  low = 0;
  high = middle;  // inside(high) holds
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (inside(mid)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  // With n = 5, centre 2, dx = 0 and radius 1, last is 3 and high is 1, giving {1, 3}: rows 1 to
  // 3.
  return {high, last - high + 1};
}

Orders OrdersOf(double m) {
  const int k = static_cast<int>(m);
  return Orders{k >= 1 ? k - 1 : 1, k, k + 1};
}

PointValues EvaluatePoint(double x, const Orders& k) {
  PointValues v{{0.0, 0.0, 0.0}, 0};
  // Written as a negated range so that a NaN argument also returns with no order given.
  if (!(x >= 0.0 && x <= 100.0)) return v;
  if (x < kSmallArgument) {
    v.value[kP] = BesselSmallArgument(k.p, x);
    v.value[kJ] = BesselSmallArgument(k.j, x);
    v.value[kQ] = BesselSmallArgument(k.q, x);
    v.given = 0b111;
    return v;
  }
  const int top = MillerStartOrder(x);
  double t[kMaxStartOrder + 1];
  const double sum = MillerRecurrence(x, top, t);
  // An order above the start order gets no value; the start order itself gets the seed, 0.
  const int order[3] = {k.p, k.j, k.q};
  for (int c = 0; c < 3; ++c) {
    if (order[c] > top) continue;
    v.value[c] = t[order[c]] / sum;
    v.given = static_cast<std::uint8_t>(v.given | (1u << c));
  }
  return v;
}

ModeConstants ConstantsThroughSlot(ModeFamily family, const FieldRunInputs& in, SlotState& slot) {
  const double k0 = FreeSpaceWaveNumber(in.frequencyGHz);
  const double jmU = CallAtU(in.m, in.u, slot);
  if (family == ModeFamily::TE) return TeModeConstants(in.m, in.u, in.diameterMm, k0, jmU);
  // Only TM gets here; a TE generator leaves the slot as its call for J_m did.
  const double jm1U = CallAtU(in.m + 1.0, in.u, slot);
  return TmModeConstants(in.m, in.u, in.diameterMm, k0, jmU, jm1U);
}

ModeConstants GeneratorThroughSlot(ModeFamily family, const FieldRunInputs& in, PointKind kind,
                                   std::span<const ColumnLast> columns, SlotState& slot, std::vector<double>& carryIn) {
  const ModeConstants constants = ConstantsThroughSlot(family, in, slot);
  carryIn.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Read before the column's own value is taken; a column that gives none passes the same carry
    // to the next.
    carryIn[i] = slot.reads;
    slot.Take(columns[i].Of(kind));
  }
  return constants;
}

}  // namespace tavora::fieldmap
