/*
 * Traces the shared slot in two steps: SummariseColumns fills columnLast_ in parallel, then
 * Resolve, which must come after it, walks the generators in order and reads those summaries
 * instead of visiting the grid points again.
 */
#include "fieldmap/resultslot.h"

namespace tavora::fieldmap {

void ResultSlot::SummariseColumns(OrderedWorkers& workers, const RunPlan& plan, const BesselTable& table) {
  const GridPoints& points = table.Points();
  columnLast_.resize(static_cast<std::size_t>(points.n));
  const auto summarise = [&](std::size_t block, std::size_t) {
    for (int i = plan.FirstColumn(block); i < plan.EndColumn(block); ++i) {
      columnLast_[static_cast<std::size_t>(i)] = SummariseColumn(points.n, [&](int j, PointValues& v) {
        double dx = 0, dy = 0;
        const double r = points.Radius(i, j, dx, dy);
        if (!points.Inside(r)) return false;
        v = table.At(i, j, r);
        return true;
      });
    }
  };
  // The window is as wide as the block count, so no block waits for an earlier one to be finished;
  // each writes only its own columns' entries, so the tasks need no lock.
  workers.Run(plan.blocks, plan.blocks, summarise, [](std::size_t, std::size_t) { return true; });
}

// Follows the slot through the run: each generator's calls at u, then its columns.
void ResultSlot::Resolve(std::span<const GeneratorSpec> gens, const FieldRunInputs& in, SlotState& slot) {
  const ModeFamily family = FamilyOf(in.polarization);
  const std::size_t count = gens.size();
  constants_.resize(count);
  carryIn_.resize(count);
  slotAfter_.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    const PointKind kind = KindOf(FormulaOf(gens[g]));
    // The call updates slot in place, so generator g + 1 starts from what g left, and this loop
    // must stay sequential.
    constants_[g] = GeneratorThroughSlot(family, in, kind, columnLast_, slot, carryIn_[g]);
    assert(carryIn_[g].size() == columnLast_.size());
    slotAfter_[g] = slot;
  }
}

}  // namespace tavora::fieldmap
