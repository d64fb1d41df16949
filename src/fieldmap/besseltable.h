#pragma once
// The Bessel values of a run's grid, shared by its five generators: every generator
// evaluates the same argument x = (u r) / R at the same points, and Miller's recurrence
// yields every order at once, so one recurrence per inside point gives the values of the
// three orders P (m - 1, or 1 for m = 0), J (m) and Q (m + 1) for all of them, each flagged
// where BesselJ would give no value. The values are bit for bit those of BesselJ.
//
// They are kept, while they fit the run's budget, for one representative of every set of
// points with the same radius: with the centre on a whole or half cell, the points
// (Cx +- d, Cy +- e) share their squares, radius and argument bit for bit (a quarter of the
// grid); with Cx == Cy also (Cx +- e, Cy +- d) (the symmetric eighth). A table that would
// not fit is not kept, and each point computes its values when asked.

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fieldmap/callorder.h"
#include "fieldmap/orderedworkers.h"
#include "fieldmap/runinputs.h"
#include "fieldmap/runplan.h"

namespace tavora::fieldmap {

// Bytes of one entry of the table: the three orders and their flags.
inline constexpr std::size_t kTableEntryBytes = 3 * sizeof(double) + sizeof(std::uint8_t);

// The grid's points as the generators see them: their offsets from the centre, their radius
// and the argument of their Bessel values, in the generators' own arithmetic.
struct GridPoints {
  const FieldRunInputs& in;
  int n;  // N

  // r of grid point (i, j), with its offsets from the centre.
  double Radius(int i, int j, double& dx, double& dy) const {
    assert(i >= 0 && i < n && j >= 0 && j < n);
    dx = static_cast<double>(i) - in.centerX;
    dy = static_cast<double>(j) - in.centerY;
    return std::sqrt(dx * dx + dy * dy);
  }
  double Argument(double r) const { return (in.u * r) / in.radius; }
  bool Inside(double r) const { return MakesCalls(r, in.radius); }
};

class BesselTable {
 public:
  // Lays out the keys of the grid's symmetric part; nothing is computed yet.
  BesselTable(const FieldRunInputs& in, int n);

  // Counts the inside entries and, when they fit in tableBytes, fills the table on the
  // workers, a block of column keys each; otherwise (and for tableBytes 0) the run goes
  // without.
  void Build(OrderedWorkers& workers, const RunPlan& plan, std::size_t tableBytes);
  bool Kept() const { return kept_; }
  const GridPoints& Points() const { return points_; }

  // The values of inside point (i, j) at radius r: the table's entry, or computed.
  PointValues At(int i, int j, double r) const {
    if (!kept_) return EvaluatePoint(points_.Argument(r), orders_);
    const std::size_t e = Entry(i, j);
    PointValues v;
    std::memcpy(v.value, &values_[3 * e], sizeof v.value);
    v.given = given_[e];
    return v;
  }

 private:
  // The entry of an inside point (i, j); only inside points have one.
  std::size_t Entry(int i, int j) const {
    assert(i >= 0 && i < points_.n && j >= 0 && j < points_.n);
    std::size_t a = columnKey_[static_cast<std::size_t>(i)];
    std::size_t b = rowKey_[static_cast<std::size_t>(j)];
    if (swapKeys_ && b > a) std::swap(a, b);
    assert(a < keyColumn_.size() && b < RowKeysOf(a));
    assert(b >= insideFirst_[a] && b < insideEnd_[a]);  // an inside key of its column key
    assert(keyStart_[a] + b < entries_);
    return keyStart_[a] + b;
  }
  // The row keys of column key a that the table covers: b < a + 1 when the keys swap.
  std::size_t RowKeysOf(std::size_t a) const { return swapKeys_ ? std::min(a + 1, rowKeys_) : rowKeys_; }
  // Column keys [KeyBegin(block), KeyBegin(block + 1)) fall to a block, about as many
  // entries each.
  std::size_t KeyBegin(std::size_t block) const;
  void FindInsideKeys(std::size_t block);
  void Fill(std::size_t block);

  GridPoints points_;
  Orders orders_;
  bool kept_ = false;
  std::size_t blocks_ = 1;  // the blocks of column keys the table is built in

  // Bessel values of the orders P, J, Q, when kept: entry e = Entry(i, j) of point (i, j)
  // has its values at 3 e and its flags at e. Not zero-filled: the helpers that compute the
  // values touch the pages first.
  std::unique_ptr<double[]> values_;
  std::unique_ptr<std::uint8_t[]> given_;
  // The table's keys: point (i, j) has the column key columnKey_[i] and the row key
  // rowKey_[j]; each key has a representative grid line (a column or a row) whose points the
  // table is filled from.
  std::vector<std::size_t> columnKey_, rowKey_;
  std::vector<int> keyColumn_, keyRow_;
  std::size_t rowKeys_ = 0;
  // With Cx == Cy on the square grid both axes have the same keys, and (a, b) and (b, a)
  // have the same radius (dx dx + dy dy is dy dy + dx dx in IEEE arithmetic): one entry
  // serves both, kept under a >= b.
  bool swapKeys_ = false;
  // Per column key a: its inside row keys [insideFirst_[a], insideEnd_[a]) (along a line r
  // falls and then grows, so the inside ones follow each other), and where they start in
  // the table, offset by the first: entry keyStart_[a] + b.
  std::vector<std::size_t> insideFirst_, insideEnd_, keyStart_;
  std::size_t entries_ = 0;
};

}  // namespace tavora::fieldmap
