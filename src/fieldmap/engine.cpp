// The field-map run: the five generators of a polarization over one grid, written as five
// field files, or handed to the observer alone.
//
// What a run computes is fixed by the generators as they are defined one after the other:
// each generator evaluates its point formula at every grid point, column by column, asking
// BesselJ for one or two orders per inside point, and every call reads and writes the one
// shared result slot (callorder.h: which calls, in which order, and what each leaves). How
// the run gets there is free, and this one does less work, in these steps:
//
// 1. The Bessel values (besseltable.h): one recurrence per inside point of the grid's
//    symmetric part serves all five generators, bit for bit BesselJ's values.
// 2. The carried values (resultslot.h): what each column's calls leave in the slot, found
//    in parallel, then a pass over the generators in order gives every column the value the
//    slot holds as it starts; each column then replays its calls from there.
// 3. The grid values (gridvalues.h): the first generator computes the other four's values
//    at the same points too and keeps their grids, while they fit.
// 4. The sinks (sinks.h): each generator's columns are computed and formatted in blocks on
//    every core (runplan.h, runblocks.h) and written in order through a temporary file that
//    replaces the field file when the run is complete; the kept grids' four files go side
//    by side on many cores. The progress reports go out on the calling thread in the order
//    in which the generators would make them. An observer that asks for the values gets the
//    numbers the formatted text reads back as, from the formatter's own exact arithmetic
//    (columntext.h, singletext.h), so that they are the file's numbers and a run without
//    such an observer does nothing more; a values-only run makes these numbers and no text.
//    A run that writes its files for an observer that wants no values keeps no grid at all:
//    its five files are written side by side from one pass of step 3's shared columns, and
//    the unit power is summed from the same numbers on the way (onepass.cpp).

#include "fieldmap/engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/atomicfile.h"
#include "fieldmap/besseltable.h"
#include "fieldmap/gridvalues.h"
#include "fieldmap/orderedworkers.h"
#include "fieldmap/resultslot.h"
#include "fieldmap/runblocks.h"
#include "fieldmap/runplan.h"
#include "fieldmap/sinks.h"
#include "modemath/wavelengths.h"

namespace tavora {
namespace {

using fieldmap::SlotState;
using fieldmap::WriteOutcome;

class FieldRun {
 public:
  // The helpers are asked for as the plan for `threads` would use them; the blocks are then
  // planned for the threads the system gave, which may be fewer.
  FieldRun(const FieldRunInputs& in, int lastIndex, unsigned threads, fieldmap::SharingBudget budget)
      : in_(in),
        gens_(GeneratorsOf(in.polarization)),
        budget_(budget),
        workers_(fieldmap::PlanRun(static_cast<std::size_t>(lastIndex + 1), threads).threads),
        plan_(fieldmap::PlanRun(static_cast<std::size_t>(lastIndex + 1), workers_.Threads())),
        table_(in, lastIndex + 1),
        grid_(in, gens_, table_, slot_) {}

  // The field files, staged in files (workingDirectory and files non-null), or the values
  // alone (both null).
  FieldRunResult Run(Value& besselResult, FieldRunObserver& observer, const std::filesystem::path* workingDirectory,
                     FileSet* files);

 private:
  // The generators into their field files, from generator 0 on; false when one failed.
  // The slot as generator g left it, when one of its calls gave it a value.
  void LeaveSlotAfter(std::size_t g, Value& besselResult) const {
    if (slot_.After(g).given) besselResult = slot_.After(g).reads;
  }
  bool WriteFiles(FieldRunObserver& observer, const std::filesystem::path& workingDirectory, FileSet& files,
                  fieldmap::RunParts& parts, FieldRunResult& result, Value& besselResult);

  const FieldRunInputs& in_;
  std::span<const GeneratorSpec> gens_;
  fieldmap::SharingBudget budget_;
  fieldmap::OrderedWorkers workers_;
  fieldmap::RunPlan plan_;
  fieldmap::BesselTable table_;
  fieldmap::ResultSlot slot_;
  fieldmap::GridValues grid_;
};

FieldRunResult FieldRun::Run(Value& besselResult, FieldRunObserver& observer,
                             const std::filesystem::path* workingDirectory, FileSet* files) {
  FieldRunResult result;
  result.freeSpaceWaveNumber = FreeSpaceWaveNumber(in_.frequencyGHz);

  // A run that writes its files for an observer that wants no values needs no grid whole.
  const bool onePass = files != nullptr && budget_.onePass && !observer.WantsValues();

  // 1. Bessel values and what each column leaves in the slot.
  table_.Build(workers_, plan_, onePass ? std::min(budget_.tableBytes, budget_.passTableBytes) : budget_.tableBytes);
  slot_.SummariseColumns(workers_, plan_, table_);

  // 2. The slot through the run.
  SlotState slot{besselResult.Number(), false};
  slot_.Resolve(gens_, in_, slot);
  for (const fieldmap::ModeConstants& k : slot_.AllConstants()) {
    if (!std::isfinite(k.ae) || !std::isfinite(k.ah) || !std::isfinite(k.az)) {
      result.error = "The mode constant is not finite";  // CheckFieldRun rules this out
      return result;
    }
  }

  // 3. The generators, one after the other.
  fieldmap::RunBlocks blocks(plan_, files != nullptr && !onePass, observer.WantsValues());
  if (!onePass) grid_.KeepWithin(budget_.gridBytes);
  fieldmap::RunParts parts{in_, gens_, plan_, workers_, grid_, blocks};
  // The one pass's window holds a bounded amount of text, whatever N.
  const fieldmap::RunPlan passPlan =
      fieldmap::PlanRun(static_cast<std::size_t>(plan_.columns), workers_.Threads(), gens_.size());
  fieldmap::RunParts passParts{in_, gens_, passPlan, workers_, grid_, blocks};
  if (onePass) {
    fieldmap::OnePassResult pass;
    const WriteOutcome outcome = fieldmap::WriteInOnePass(passParts, observer, *workingDirectory, *files, pass);
    if (outcome != WriteOutcome::Written) {
      // The slot as the generator left it whose reports were under way; when a file could
      // not be created, as the generators before it left it, as if they had run alone.
      if (outcome == WriteOutcome::Failed) {
        LeaveSlotAfter(pass.failed, besselResult);
      } else if (pass.failed > 0) {
        LeaveSlotAfter(pass.failed - 1, besselResult);
      }
      result.error = std::move(pass.error);
      return result;
    }
    result.files = std::move(pass.written);
    result.unitPower = pass.unitPower;
  } else if (files == nullptr) {
    for (std::size_t g = 0; g < gens_.size(); ++g) fieldmap::ReadBackGenerator(parts, g, observer);
  } else if (!WriteFiles(observer, *workingDirectory, *files, parts, result, besselResult)) {
    return result;
  }
  if (slot_.After(gens_.size() - 1).given) besselResult = slot_.After(gens_.size() - 1).reads;
  result.ok = true;
  return result;
}

bool FieldRun::WriteFiles(FieldRunObserver& observer, const std::filesystem::path& workingDirectory, FileSet& files,
                          fieldmap::RunParts& parts, FieldRunResult& result, Value& besselResult) {
  const auto leaveSlot = [&](const SlotState& s) {
    if (s.given) besselResult = s.reads;
  };
  for (std::size_t g = 0; g < gens_.size(); ++g) {
    if (g == 1 && fieldmap::WritesKeptTogether(parts, budget_.filesTogether)) {
      std::size_t failed = 0;
      const WriteOutcome outcome =
          fieldmap::WriteKeptTogether(parts, observer, workingDirectory, files, result.files, result.error, failed);
      if (outcome != WriteOutcome::Written) {
        // The slot as the generator left it whose reports were under way; no report had
        // begun when a file could not be created or take its first line.
        leaveSlot(slot_.After(failed));
        return false;
      }
      break;
    }
    observer.GeneratorStarted(gens_[g]);
    const std::filesystem::path path = FieldFilePath(in_.fileNameText, gens_[g].component, workingDirectory);
    const WriteOutcome outcome = fieldmap::WriteGenerator(parts, g, observer, path, files, result.error);
    if (outcome != WriteOutcome::Written) {
      // A generator whose file cannot be created stops before its first call; one that
      // fails while writing has made all of its calls.
      if (outcome == WriteOutcome::Failed) {
        leaveSlot(slot_.After(g));
      } else if (g > 0) {
        leaveSlot(slot_.After(g - 1));
      }
      return false;
    }
    result.files.push_back(path);
  }
  return true;
}

// The run's checks, its threads and its grid, before a FieldRun.
std::optional<int> StartRun(const FieldRunInputs& in, unsigned& threads, FieldRunResult& result) {
  if (std::optional<Failure> error = CheckFieldRun(in)) {
    result.error = std::move(error->message);
    return std::nullopt;
  }
  const int last = *GridLastIndex(in.screenSize);
  if (threads == 0) threads = fieldmap::ThreadsForGrid(static_cast<std::size_t>(last) + 1, fieldmap::UsableCores());
  return last;
}

}  // namespace

FieldRunResult RunFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                            const std::filesystem::path& workingDirectory, unsigned threads) {
  return fieldmap::RunFieldMapsWithBudget(in, besselResult, observer, workingDirectory, threads, {}, nullptr);
}

FieldRunResult StageFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                              const std::filesystem::path& workingDirectory, FileSet& files, unsigned threads) {
  return fieldmap::RunFieldMapsWithBudget(in, besselResult, observer, workingDirectory, threads, {}, &files);
}

FieldRunResult ComputeFieldValues(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                                  unsigned threads) {
  return fieldmap::ComputeFieldValuesWithBudget(in, besselResult, observer, threads, {});
}

FieldRunResult fieldmap::RunFieldMapsWithBudget(const FieldRunInputs& in, Value& besselResult,
                                                FieldRunObserver& observer,
                                                const std::filesystem::path& workingDirectory, unsigned threads,
                                                SharingBudget budget, FileSet* stage) {
  FieldRunResult result;
  const std::optional<int> last = StartRun(in, threads, result);
  if (!last) return result;
  FileSet own;
  FileSet& files = stage != nullptr ? *stage : own;
  FieldRun run(in, *last, threads, budget);
  result = run.Run(besselResult, observer, &workingDirectory, &files);
  if (!result.ok) {
    // Nothing of a failed run is published: the previous set of this name stays whole.
    files.Discard();
    result.files.clear();
  } else if (stage == nullptr && !files.PublishAll(result.error)) {
    result.ok = false;
    result.files.clear();
  }
  return result;
}

FieldRunResult fieldmap::ComputeFieldValuesWithBudget(const FieldRunInputs& in, Value& besselResult,
                                                      FieldRunObserver& observer, unsigned threads,
                                                      SharingBudget budget) {
  FieldRunResult result;
  const std::optional<int> last = StartRun(in, threads, result);
  if (!last) return result;
  FieldRun run(in, *last, threads, budget);
  return run.Run(besselResult, observer, nullptr, nullptr);
}

}  // namespace tavora
