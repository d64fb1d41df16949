#pragma once
// The grid values of a run's generators: per point, the single-precision value its formula
// gives (callorder.h, formula.h), before the time-phase factor of its file line. A column of
// a generator replays its calls through the slot from its carried value.
//
// While the first generator computes its columns it can compute the other four generators'
// values at the same points too, sharing each point's radius, Bessel values and angle (and
// the sines and cosines two formulas have in common); their grids, the kept grids, then
// wait in memory until their files are written.

#include <cassert>
#include <cstddef>
#include <memory>
#include <span>

#include "fieldmap/besseltable.h"
#include "fieldmap/resultslot.h"
#include "fieldmap/runinputs.h"

namespace tavora::fieldmap {

// The generators of a polarization, all computed in the first one's pass.
inline constexpr std::size_t kGenerators = 5;

class GridValues {
 public:
  GridValues(const FieldRunInputs& in, std::span<const GeneratorSpec> gens, const BesselTable& table,
             const ResultSlot& slot);

  // Keeps the grids of the generators after the first when their 4 N^2 floats fit in
  // gridBytes; otherwise each generator computes its own values in its turn.
  void KeepWithin(std::size_t gridBytes);
  bool Kept() const { return kept_ != nullptr; }

  // The values of column i of generator g (N floats): kept, or computed into scratch (room
  // for N floats), which for the first generator with kept grids fills the other four's
  // column i as well. So the first generator's columns must all be asked for before a kept
  // grid is read.
  const float* ColumnOf(std::size_t g, int i, float* scratch) const;
  // The values of column i of every generator, computed in one go: generator g's N values
  // to out[g]. Kept grids are neither read nor written.
  void EveryColumn(int i, float* const* out) const { GridColumn(i, 0, gens_.size(), out); }
  // Column i of the kept grid of generator g >= 1.
  const float* KeptColumn(std::size_t g, int i) const { return KeptSlot(g, i); }

 private:
  float* KeptSlot(std::size_t g, int i) const {
    assert(kept_ && g >= 1 && g < gens_.size() && i >= 0 && i < n_);
    const auto n = static_cast<std::size_t>(n_);
    return kept_.get() + ((g - 1) * n + static_cast<std::size_t>(i)) * n;
  }
  // The grid values of column i for the generators [first, end): generator g's N values go
  // to out[g - first].
  void GridColumn(int i, std::size_t first, std::size_t end, float* const* out) const;

  const FieldRunInputs& in_;
  std::span<const GeneratorSpec> gens_;
  const BesselTable& table_;
  const ResultSlot& slot_;
  int n_;
  bool mIsZero_;
  // The grid values of the generators after the first, when kept: generator g's column i
  // at KeptSlot(g, i). Not zero-filled: the first generator's helpers write every value.
  std::unique_ptr<float[]> kept_;
};

}  // namespace tavora::fieldmap
