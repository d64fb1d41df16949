#include "fieldmap/besseltable.h"

#include <algorithm>

namespace tavora::fieldmap {
namespace {

// Keys along one axis: with the centre c on a whole or half cell, lines at the same distance
// from it share a key; otherwise every line has its own.
void AxisKeys(int n, double c, std::vector<std::size_t>& keyOf, std::vector<int>& line) {
  keyOf.assign(static_cast<std::size_t>(n), 0);
  line.clear();
  const bool halfCells = std::isfinite(c) && std::fabs(c) < 1e9 && std::floor(2.0 * c) == 2.0 * c;
  if (!halfCells) {
    for (int i = 0; i < n; ++i) {
      keyOf[static_cast<std::size_t>(i)] = static_cast<std::size_t>(i);
      line.push_back(i);
    }
    return;
  }
  // |i - c| is then k or k + 1/2 for a whole k: its floor tells the distances apart.
  double nearest = std::fabs(0.0 - c);
  for (int i = 0; i < n; ++i) nearest = std::min(nearest, std::fabs(static_cast<double>(i) - c));
  const double base = std::floor(nearest);
  for (int i = 0; i < n; ++i) {
    const auto key = static_cast<std::size_t>(std::floor(std::fabs(static_cast<double>(i) - c)) - base);
    keyOf[static_cast<std::size_t>(i)] = key;
    if (key >= line.size()) line.resize(key + 1, -1);
    if (line[key] < 0) line[key] = i;
  }
  // Every key in 0 .. keys - 1 has its line (the keys of the lines nearest c come first).
  assert(std::find(line.begin(), line.end(), -1) == line.end());
}

}  // namespace

BesselTable::BesselTable(const FieldRunInputs& in, int n) : points_{in, n}, orders_(OrdersOf(in.m)) {
  // The points (Cx +- d, Cy +- e) have dx, dy that differ only in sign; their squares, their
  // radius, their argument and so their Bessel values are the same bit for bit, so one entry
  // serves them all (a quarter of the grid for a centred guide, an eighth with the swap).
  AxisKeys(n, in.centerX, columnKey_, keyColumn_);
  AxisKeys(n, in.centerY, rowKey_, keyRow_);
  rowKeys_ = keyRow_.size();
  swapKeys_ = in.centerX == in.centerY && columnKey_ == rowKey_ && keyColumn_ == keyRow_;
  const std::size_t keys = keyColumn_.size();
  insideFirst_.assign(keys, 0);
  insideEnd_.assign(keys, 0);
  keyStart_.assign(keys, 0);
}

void BesselTable::Build(OrderedWorkers& workers, const RunPlan& plan, std::size_t tableBytes) {
  kept_ = false;
  if (tableBytes == 0) return;
  blocks_ = plan.blocks;
  const auto noFinish = [](std::size_t, std::size_t) { return true; };
  // The table's size is known once its inside entries are counted.
  workers.Run(
      blocks_, blocks_, [this](std::size_t block, std::size_t) { FindInsideKeys(block); }, noFinish);
  entries_ = 0;
  for (std::size_t a = 0; a < keyColumn_.size(); ++a) {
    // Offset by the first inside key: entry keyStart_[a] + b for b from insideFirst_[a]
    // (unsigned arithmetic wraps back).
    keyStart_[a] = entries_ - insideFirst_[a];
    entries_ += insideEnd_[a] - insideFirst_[a];
  }
  if (kTableEntryBytes * entries_ > tableBytes) return;
  values_.reset(new double[3 * entries_]);
  given_.reset(new std::uint8_t[entries_]);
  workers.Run(
      blocks_, blocks_, [this](std::size_t block, std::size_t) { Fill(block); }, noFinish);
  kept_ = true;
}

std::size_t BesselTable::KeyBegin(std::size_t block) const {
  const std::size_t keys = keyColumn_.size();
  if (block >= blocks_) return keys;
  if (!swapKeys_) return (keys * block) / blocks_;
  // The triangle's first k keys hold about k^2 / 2 entries.
  const double share = static_cast<double>(block) / static_cast<double>(blocks_);
  return std::min(keys, static_cast<std::size_t>(std::sqrt(share) * static_cast<double>(keys)));
}

// Which row keys of each column key of a block are inside.
void BesselTable::FindInsideKeys(std::size_t block) {
  assert(block < blocks_ && KeyBegin(block) <= KeyBegin(block + 1));
  for (std::size_t a = KeyBegin(block); a < KeyBegin(block + 1); ++a) {
    std::size_t first = 0, end = 0;
    bool seen = false;
    for (std::size_t b = 0; b < RowKeysOf(a); ++b) {
      double dx = 0, dy = 0;
      if (!points_.Inside(points_.Radius(keyColumn_[a], keyRow_[b], dx, dy))) {
        if (seen) break;
        continue;
      }
      if (!seen) first = b;
      seen = true;
      end = b + 1;
    }
    insideFirst_[a] = first;
    insideEnd_[a] = end;
  }
}

// The entries of the column keys of one block, each from its representative column and rows.
void BesselTable::Fill(std::size_t block) {
  assert(block < blocks_ && KeyBegin(block) <= KeyBegin(block + 1));
  for (std::size_t a = KeyBegin(block); a < KeyBegin(block + 1); ++a) {
    for (std::size_t b = insideFirst_[a]; b < insideEnd_[a]; ++b) {
      double dx = 0, dy = 0;
      const double r = points_.Radius(keyColumn_[a], keyRow_[b], dx, dy);
      const PointValues v = EvaluatePoint(points_.Argument(r), orders_);
      const std::size_t e = keyStart_[a] + b;
      assert(e < entries_);
      std::memcpy(&values_[3 * e], v.value, sizeof v.value);
      given_[e] = v.given;
    }
  }
}

}  // namespace tavora::fieldmap
