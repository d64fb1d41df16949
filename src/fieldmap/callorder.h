#pragma once
// The Bessel calls of a run, in order, and what each leaves in the shared result slot.
//
// Every BesselJ call of a run reads and writes one shared slot: a call that gives a value
// leaves it there, a call with no value to give hands on what the slot holds. A generator
// first calls at u for its mode constants (J_m, then J_(m+1) for TM), then visits its
// columns i = 0 .. N - 1, in each the rows j = 0 .. N - 1:
//
//   - a point outside the guide (r > R) makes no call; the rim r = R is inside;
//   - an inside point of a transverse generator calls order P (m - 1, or 1 for m = 0), then
//     Q (m + 1); one of a longitudinal generator calls J (m);
//   - the centre (r = 0, x = 0) calls like any inside point, and takes the angle 0;
//   - each call's caller's copy is what the slot holds after the call; for m = 0 the term
//     of order -1 is -J_1, so the copy of P is negated (the slot is not).
//
// The engine follows the slot twice: in parallel, to find what each column leaves in it
// (LastGiven), and in order, as it formats the lines (Replay). Both read the calls from
// CallsOf, so they cannot disagree on the order.

#include <cstdint>
#include <span>
#include <vector>

#include "fieldmap/formula.h"
#include "fieldmap/runinputs.h"

namespace tavora::fieldmap {

// The three orders a point can ask for, by their place in PointValues.
enum Order : std::uint8_t { kP = 0, kJ = 1, kQ = 2 };

// Their numbers for a mode of azimuthal number m.
struct Orders {
  int p;
  int j;
  int q;
};
Orders OrdersOf(double m);

// A Bessel value, or none (given false: BesselJ had no value to give).
struct BesselValue {
  double v;
  bool given;
};

// BesselJ's values of the orders P, J and Q at one argument.
struct PointValues {
  double value[3];     // 0 where the order has no value
  std::uint8_t given;  // bit k set: order k has a value

  bool Has(Order k) const { return ((given >> k) & 1u) != 0; }
};

// What BesselJ gives for the three orders at x, bit for bit, with one recurrence.
PointValues EvaluatePoint(double x, const Orders& k);

enum class PointKind { Transverse, Longitudinal };

inline PointKind KindOf(const FormulaRow& row) {
  return row.longitudinal ? PointKind::Longitudinal : PointKind::Transverse;
}

// The calls of an inside point, in the order it makes them.
struct PointCalls {
  std::uint8_t count;
  Order order[2];
};

constexpr PointCalls CallsOf(PointKind kind) {
  return kind == PointKind::Transverse ? PointCalls{2, {kP, kQ}} : PointCalls{1, {kJ, kJ}};
}

// Whether a point at distance r from the centre makes its calls.
inline bool MakesCalls(double r, double radius) { return !(r > radius); }

// The rows j of column i whose points make calls: rows first .. first + count - 1.
struct RowRun {
  int first = 0;
  int count = 0;
};
// Along a column, r = sqrt(dx dx + dy dy) never falls as |dy| grows (each rounded step is
// monotonic), so the inside rows are one run about the centre's row, found by bisection in
// the generators' own arithmetic.
RowRun InsideRowsOfColumn(int i, int n, double centerX, double centerY, double radius);

// One inside point's calls through the slot: copies[c] receives what call c hands back.
inline void Replay(PointKind kind, const PointValues& v, double& slot, double copies[2]) {
  const PointCalls calls = CallsOf(kind);
  for (std::uint8_t c = 0; c < calls.count; ++c) {
    if (v.Has(calls.order[c])) slot = v.value[calls.order[c]];
    copies[c] = slot;
  }
}

// The copy of P that a transverse formula uses: J_(-1) = -J_1 for m = 0.
inline double CopyOfP(double copy, bool mIsZero) { return mIsZero ? copy * -1.0 : copy; }

// The value an inside point's calls leave in the slot, or none when no call gives one.
inline BesselValue LastGiven(PointKind kind, const PointValues& v) {
  const PointCalls calls = CallsOf(kind);
  for (std::uint8_t c = calls.count; c-- > 0;) {
    if (v.Has(calls.order[c])) return {v.value[calls.order[c]], true};
  }
  return {0.0, false};
}

// The slot as a run sees it: what a carried value reads as, and whether any call of the run
// gave a value yet (if not, the slot keeps what it held before the run).
struct SlotState {
  double reads = 0;
  bool given = false;

  void Give(double v) {
    reads = v;
    given = true;
  }
  void Take(const BesselValue& v) {
    if (v.given) Give(v.v);
  }
};

// A generator's calls at u and its mode constants from them.
ModeConstants ConstantsThroughSlot(ModeFamily family, const FieldRunInputs& in, SlotState& slot);

// What one column leaves in the slot, for a transverse and for a longitudinal generator.
struct ColumnLast {
  BesselValue transverse;
  BesselValue longitudinal;

  const BesselValue& Of(PointKind kind) const { return kind == PointKind::Transverse ? transverse : longitudinal; }
};

// The summary of one column of n points from its end backwards: pointAt(j, values) fills
// the values of point j and returns true when the point makes calls.
template <class PointAt>
ColumnLast SummariseColumn(int n, const PointAt& pointAt) {
  ColumnLast last{{0.0, false}, {0.0, false}};
  PointValues v;
  for (int j = n - 1; j >= 0 && !(last.transverse.given && last.longitudinal.given); --j) {
    if (!pointAt(j, v)) continue;
    if (!last.transverse.given) last.transverse = LastGiven(PointKind::Transverse, v);
    if (!last.longitudinal.given) last.longitudinal = LastGiven(PointKind::Longitudinal, v);
  }
  return last;
}

// One generator through the slot: its calls at u, then its columns as the summaries tell.
// carryIn[i] receives what the slot reads as column i starts.
ModeConstants GeneratorThroughSlot(ModeFamily family, const FieldRunInputs& in, PointKind kind,
                                   std::span<const ColumnLast> columns, SlotState& slot, std::vector<double>& carryIn);

}  // namespace tavora::fieldmap
