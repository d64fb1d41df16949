#pragma once
// The blocks of a run in flight: the memory each window slot of the run's plan lends its
// block (the text, one column's grid values, the numbers the text reads back as), and the
// reports of a finished block to the observer.

#include <cassert>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "fieldmap/fieldmap.h"
#include "fieldmap/gridvalues.h"
#include "fieldmap/orderedworkers.h"
#include "fieldmap/runplan.h"

namespace tavora::fieldmap {

class RunBlocks {
 public:
  // withText: room for a block's lines per slot; wantsValues: the observer asked for the
  // values, and each slot has room for a block's 2N numbers a column.
  RunBlocks(const RunPlan& plan, bool withText, bool wantsValues);

  const RunPlan& Plan() const { return plan_; }
  bool WantsValues() const { return wantsValues_; }
  char* Text(std::size_t slot) const {
    assert(slot < text_.size());
    return text_[slot].get();
  }
  std::size_t& Used(std::size_t slot) {
    assert(slot < used_.size());
    return used_[slot];
  }
  float* Scratch(std::size_t slot) const {
    assert(slot < scratch_.size());
    return scratch_[slot].get();
  }
  // The numbers of a block's first column, when the observer wants them: in its own memory
  // when it offers some (destination, room for the whole grid), or in the slot's buffer;
  // null otherwise.
  float* Values(float* destination, std::size_t block, std::size_t slot) const {
    if (!wantsValues_) return nullptr;
    if (destination == nullptr) {
      assert(slot < values_.size());
      return values_[slot].get();
    }
    return destination +
           static_cast<std::size_t>(plan_.FirstColumn(block)) * 2 * static_cast<std::size_t>(plan_.columns);
  }
  // The reports of a block's columns, each with its 2N values from `values` on when the
  // observer wants them.
  void Report(FieldRunObserver& observer, const GeneratorSpec& g, std::size_t block, const float* values) const;

 private:
  const RunPlan& plan_;
  bool wantsValues_;
  std::vector<std::unique_ptr<char[]>> text_;
  std::vector<std::size_t> used_;                  // per slot: the characters of its text
  std::vector<std::unique_ptr<float[]>> scratch_;  // per slot: one column's grid values
  std::vector<std::unique_ptr<float[]>> values_;   // per slot: 2N numbers a column
};

// What a sink needs of the run: its inputs, generators, plan, helpers, grid values and the
// blocks in flight.
struct RunParts {
  const FieldRunInputs& in;
  std::span<const GeneratorSpec> gens;
  const RunPlan& plan;
  OrderedWorkers& workers;
  const GridValues& grid;
  RunBlocks& blocks;
};

}  // namespace tavora::fieldmap
