#pragma once
// Where a run's generators go once their grid values can be computed: into their field
// files, one generator at a time or the kept grids' four files side by side, or to the
// observer alone as the numbers those files would read back as.
//
// Each sink starts a generator (GeneratorStarted, then the observer's ValuesDestination when
// it wants values), has its blocks computed on every core and reports them in order on the
// calling thread, and finishes it (GeneratorFinished).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fieldmap/runblocks.h"

namespace tavora {
class FileSet;
}

namespace tavora::fieldmap {

enum class WriteOutcome { Written, NotCreated, Failed };

// Generator g's field file at path, staged in files; GeneratorStarted has been told. Its
// blocks are computed and formatted on every core and written in order, in large writes.
WriteOutcome WriteGenerator(RunParts& run, std::size_t g, FieldRunObserver& observer, const std::filesystem::path& path,
                            FileSet& files, std::string& error);

// Whether the run writes the kept grids' four files side by side: when they are kept and
// the run has kFilesTogetherThreads or more threads (with budget.filesTogether).
bool WritesKeptTogether(const RunParts& run, bool filesTogether);

// Generators 1 .. end of the kept grids, their files written at once (engine.h): each block
// is written by the thread that formatted it in its file's turn. Their reports still go out
// one generator after the other, each spread over a quarter of the writing: while generator
// g reports, the values it hands over are read back from its kept grid. The written paths
// go to written; the generator whose reports were under way when the run failed goes to
// failed.
WriteOutcome WriteKeptTogether(RunParts& run, FieldRunObserver& observer, const std::filesystem::path& workingDirectory,
                               FileSet& files, std::vector<std::filesystem::path>& written, std::string& error,
                               std::size_t& failed);

// What WriteInOnePass leaves: the written paths, the generator the run's slot was left by
// when it failed (the one whose reports were under way, or the file that could not be
// created), the message naming the file at fault, and the unit power when it was summed.
struct OnePassResult {
  std::vector<std::filesystem::path> written;
  std::size_t failed = 0;
  std::string error;
  std::optional<double> unitPower;
};

// Every generator's file from one pass over the grid (onepass.cpp), for an observer that
// wants no values: each block's columns are computed for all the generators at once, as the
// first generator's pass computes the kept grids, formatted into the five texts and written
// by the thread that made them in each file's turn, so that no grid is kept whatever N. The
// reports go out generator after generator, each spread over its share of the pass. The unit
// power, cell^2 times the sum of Re(EX conj(HY)) - Re(EY conj(HX)) over the points in grid
// order from the numbers the text reads back as, is summed on the way, exactly as
// UnitPower sums a run's record.
WriteOutcome WriteInOnePass(RunParts& run, FieldRunObserver& observer, const std::filesystem::path& workingDirectory,
                            FileSet& files, OnePassResult& pass);

// Generator g without a file: GeneratorStarted, each column's values as its file's text
// would read back (when the observer wants them) and its progress, GeneratorFinished.
void ReadBackGenerator(RunParts& run, std::size_t g, FieldRunObserver& observer);

}  // namespace tavora::fieldmap
