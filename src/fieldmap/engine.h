#pragma once
// The field-map engine: how a run computes its five grids on every core and writes them
// in order. RunFieldMaps and StageFieldMaps (fieldmap.h) are this with the usual budget.

#include <cstddef>
#include <filesystem>

#include "fieldmap/fieldmap.h"

namespace tavora::fieldmap {

// Bessel values are kept for every inside point of the grid (or of its symmetric eighth)
// while they fit in this many bytes: 25 per entry, so a guide filling an N = 8192 grid
// about its middle needs 165 MiB, and one off the half cells filling N = 2048 about 79 MiB;
// a larger grid computes them again for each generator.
inline constexpr std::size_t kBesselTableBudget = std::size_t{256} << 20;

// RunFieldMaps (stage null) or StageFieldMaps with the size of the shared table of Bessel
// values chosen: a grid whose table would need more than tableBudgetBytes computes its
// Bessel values again for each generator (the files are the same either way; the tests use
// 0 to check that path).
FieldRunResult RunFieldMapsWithTableBudget(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                                           const std::filesystem::path& workingDirectory, unsigned threads,
                                           std::size_t tableBudgetBytes, FileSet* stage = nullptr);

}  // namespace tavora::fieldmap
