#pragma once
// The field-map engine: how a run computes its five grids on every core and writes them
// in order. RunFieldMaps, StageFieldMaps and ComputeFieldValues (fieldmap.h) are this with
// the usual budget. Its words:
//   slot        the one shared Bessel result slot; a call with no value to give hands on what it holds
//   carried     a column's carried value: what the slot holds as the column starts (resultslot.h)
//   key         a set of grid lines at one distance from the centre, sharing Bessel table entries
//   block       whole columns made on one thread and handed on in order; window: blocks in flight
//   kept grids  the grid values of generators 2 to 5, made in the first one's pass, held for their files
//   one pass    all five generators' columns made, formatted and written together: no grid is held

#include <cstddef>
#include <filesystem>

#include "fieldmap/fieldmap.h"

namespace tavora::fieldmap {

// The threads from which the kept grids' four files are written side by side (with
// SharingBudget::filesTogether): with fewer, formatting rather than writing sets the pace,
// and reading the values back a second time for the reports costs more than the streams gain.
inline constexpr unsigned kFilesTogetherThreads = 8;

// What a run may keep in memory to share work between its generators. Bessel values are
// kept for every inside point of the grid (or of its symmetric eighth) while they fit in
// tableBytes: 25 per entry, so a guide filling an N = 8192 grid about its middle needs
// 165 MiB, and one off the half cells filling N = 2048 about 79 MiB; a larger grid computes
// them again for each generator. The grid values of the second to fifth generators are
// computed with the first one's, sharing each point's radius, Bessel values and
// trigonometry, while their 16 N^2 bytes fit in gridBytes (N = 4096 needs 256 MiB); a larger
// grid computes each generator's values in its own turn. With filesTogether, the kept grids'
// four files are written side by side on a run of kFilesTogetherThreads or more; without,
// one after the other. With onePass, a run whose observer wants no values keeps no grid at
// all: its five files are written side by side from one pass that computes every
// generator's values of a column together (sinks.h, WriteInOnePass), whatever N. Such a run
// keeps the Bessel values only while they fit in passTableBytes, so that its whole memory
// stays within 64 MiB at any N: 32 MiB holds them up to a guide filling N = 3700 about its
// middle; a larger guide computes each point's values once for all five generators, which
// takes about 6% more processor time at N = 4096 than with the table.
struct SharingBudget {
  std::size_t tableBytes = std::size_t{256} << 20;
  std::size_t gridBytes = std::size_t{256} << 20;
  bool filesTogether = true;
  bool onePass = true;
  std::size_t passTableBytes = std::size_t{32} << 20;
};

// RunFieldMaps (stage null) or StageFieldMaps with the sharing chosen: the files are the same
// either way (the tests use SharingBudget{0, 0, false} and others to check every path).
FieldRunResult RunFieldMapsWithBudget(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                                      const std::filesystem::path& workingDirectory, unsigned threads,
                                      SharingBudget budget, FileSet* stage = nullptr);

// ComputeFieldValues with the sharing chosen: the values are the same either way.
FieldRunResult ComputeFieldValuesWithBudget(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                                            unsigned threads, SharingBudget budget);

}  // namespace tavora::fieldmap
