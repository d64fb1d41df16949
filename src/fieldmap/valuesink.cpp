// The values-only sink: the numbers come from the formatter's exact read-back of each value
// (columntext.h), the same arithmetic that gives the files' numbers, and no text is made.

#include "fieldmap/columntext.h"
#include "fieldmap/sinks.h"

namespace tavora::fieldmap {

void ReadBackGenerator(RunParts& run, std::size_t g, FieldRunObserver& observer) {
  const GeneratorSpec& generator = run.gens[g];
  observer.GeneratorStarted(generator);
  RunBlocks& blocks = run.blocks;
  const RunPlan& plan = run.plan;
  const int n = plan.columns;
  const std::size_t pairs = 2 * static_cast<std::size_t>(n);
  const PhaseFactor phase = PhaseOfGenerator(generator, run.in);
  float* const destination = blocks.WantsValues() ? observer.ValuesDestination(generator) : nullptr;
  const auto work = [&](std::size_t block, std::size_t slot) {
    float* values = blocks.Values(destination, block, slot);
    for (int i = plan.FirstColumn(block); i < plan.EndColumn(block); ++i) {
      // The first generator's columns also fill the kept grids of the others.
      const float* column = run.grid.ColumnOf(g, i, blocks.Scratch(slot));
      if (values == nullptr) continue;
      ReadBackColumn(column, n, phase, values);
      values += pairs;
    }
  };
  const auto finish = [&](std::size_t block, std::size_t slot) {
    blocks.Report(observer, generator, block, blocks.Values(destination, block, slot));
    return true;
  };
  run.workers.Run(plan.blocks, plan.window, work, finish);
  observer.GeneratorFinished(generator);
}

}  // namespace tavora::fieldmap
