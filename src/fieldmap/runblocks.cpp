/*
 * Allocates the buffers of every window slot up front, so that successive blocks reuse them, and
 * reports a finished block to the observer column by column.
 */
#include "fieldmap/runblocks.h"

#include "fieldmap/fieldfile.h"

namespace tavora::fieldmap {

RunBlocks::RunBlocks(const RunPlan& plan, bool withText, bool wantsValues) : plan_(plan), wantsValues_(wantsValues) {
  const auto n = static_cast<std::size_t>(plan.columns);
  if (withText) {
    text_.resize(plan.window);
    used_.assign(plan.window, 0);
    for (auto& b : text_) b.reset(new char[plan.columnsPerBlock * n * kBodyLineMax]);
  }
  scratch_.resize(plan.window);
  for (auto& c : scratch_) c.reset(new float[n]);
  if (wantsValues_) {
    values_.resize(plan.window);
    for (auto& v : values_) v.reset(new float[plan.columnsPerBlock * 2 * n]);
  }
}

void RunBlocks::Report(FieldRunObserver& observer, const GeneratorSpec& g, std::size_t block,
                       const float* values) const {
  const std::size_t pairs = 2 * static_cast<std::size_t>(plan_.columns);
  const int a = plan_.columns - 1;  // the last column's index
  for (int i = plan_.FirstColumn(block); i < plan_.EndColumn(block); ++i) {
    if (wantsValues_) {
      // The offset counts from the block's first column: with N = 100, column 12 of a block
      // starting at 10 begins at 2 * 200 = 400.
      const auto column = static_cast<std::size_t>(i - plan_.FirstColumn(block));
      observer.ColumnValues(g, i, std::span<const float>(values + column * pairs, pairs));
    }
    // Column 0 reports 0 and the last one 100; the divisor a requires a grid of at least 2
    // columns.
    observer.ColumnDone(g, (static_cast<double>(i) / a) * 100.0);
  }
}

}  // namespace tavora::fieldmap
