#pragma once
// The shared Bessel result slot through a whole run (callorder.h: which calls a generator
// makes and what each leaves there). Within a column the slot follows the column's own
// calls; what comes in from before the column, its carried value, is the value of the last
// call that gave one, in an earlier column or generator. Each column's summary (what its
// calls leave in the slot; the transverse generators all make the same calls, the
// longitudinal one its own) is found in parallel; a sequential pass over the generators in
// order then gives every column of every generator the value the slot holds as the column
// starts, and each generator's Bessel values at u, that is its mode constants.

#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

#include "fieldmap/besseltable.h"
#include "fieldmap/callorder.h"
#include "fieldmap/formula.h"
#include "fieldmap/orderedworkers.h"
#include "fieldmap/runplan.h"

namespace tavora::fieldmap {

class ResultSlot {
 public:
  // What each column's calls leave in the slot, on the workers, a block of columns each.
  void SummariseColumns(OrderedWorkers& workers, const RunPlan& plan, const BesselTable& table);
  // The slot through the generators in order, from what it holds as the run starts; slot
  // ends as the last generator leaves it.
  void Resolve(std::span<const GeneratorSpec> gens, const FieldRunInputs& in, SlotState& slot);

  // Generator g's mode constants, from its calls at u.
  const ModeConstants& Constants(std::size_t g) const {
    assert(g < constants_.size());
    return constants_[g];
  }
  std::span<const ModeConstants> AllConstants() const { return constants_; }
  // What the slot reads as when column i of generator g starts: the column's carried value.
  double CarriedInto(std::size_t g, int i) const {
    assert(g < carryIn_.size() && i >= 0 && static_cast<std::size_t>(i) < carryIn_[g].size());
    return carryIn_[g][static_cast<std::size_t>(i)];
  }
  // The slot once generator g's grid is done.
  const SlotState& After(std::size_t g) const {
    assert(g < slotAfter_.size());
    return slotAfter_[g];
  }

 private:
  std::vector<ColumnLast> columnLast_;  // per column: what its calls leave in the slot
  // Per generator: its constants and what the slot holds as each of its columns starts.
  std::vector<ModeConstants> constants_;
  std::vector<std::vector<double>> carryIn_;
  std::vector<SlotState> slotAfter_;
};

}  // namespace tavora::fieldmap
