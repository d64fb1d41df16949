#pragma once
// The field maps of the circular waveguide: a run of the five generators of a polarization
// and the field files it writes (runinputs.h: the generators and the inputs; runcheck.h:
// the checks and the names before a run).
//
// A run of one polarization samples its five non-zero Cartesian components over an N x N
// grid and writes one field file per component: a header line with N twice, N*N lines of
// two single-precision numbers in column-major grid order, and a trailer of eleven
// numbers, every line ended by CR LF.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/value.h"
#include "fieldmap/runcheck.h"
#include "fieldmap/runinputs.h"

namespace tavora {

class FileSet;

// Told of a run's progress, always on the thread that called RunFieldMaps and in the order
// of the generators and their columns.
class FieldRunObserver {
 public:
  virtual ~FieldRunObserver() = default;
  // A generator starts: the progress colour and the component name take its values.
  virtual void GeneratorStarted(const GeneratorSpec& /*g*/) {}
  // The columns 0 .. i of the current generator are done: percent = (i / a) * 100.
  virtual void ColumnDone(const GeneratorSpec& /*g*/, double /*percent*/) {}
  // A generator's grid is done: the progress box is cleared.
  virtual void GeneratorFinished(const GeneratorSpec& /*g*/) {}

  // The values themselves, for an observer that asks for them (asked once, as the run
  // starts; a run that is not asked does no extra work). ColumnValues comes just before the
  // column's ColumnDone with the column's 2N numbers in row order, j = 0 .. N - 1: the real
  // and the imaginary part of each point as the field file's line states them, that is the
  // single-precision numbers the file's text reads back as (the text has 7 significant
  // digits, so this is not always the unrounded product, and either zero is +0).
  virtual bool WantsValues() const { return false; }
  virtual void ColumnValues(const GeneratorSpec& /*g*/, int /*column*/, std::span<const float> /*pairs*/) {}
  // Where the run may put the values of the generator that has just started, instead of
  // buffers of its own: room for its N columns of 2N numbers, column i from 2 N i on, or
  // null. Asked on the calling thread after GeneratorStarted, of an observer that wants
  // values. The run's helpers then write each column there as they make its numbers, so
  // that keeping a whole run costs the calling thread nothing, and ColumnValues hands the
  // column's span within it.
  virtual float* ValuesDestination(const GeneratorSpec& /*g*/) { return nullptr; }
};

struct FieldRunResult {
  bool ok = false;
  std::string error;                         // names the file at fault when !ok
  std::vector<std::filesystem::path> files;  // the files of a complete run, in order
  double freeSpaceWaveNumber = 0;            // k0, left in the parameter set
  // The unit power of the written files' values (UnitPower of the run's record, the same
  // bits), when the run summed it: a run whose observer wants no values writes its files in
  // one pass and sums it on the way.
  std::optional<double> unitPower;
};

// Runs the five generators of in.polarization one after the other and writes their field
// files. The five are published together: each goes to a temporary file beside its target,
// and only once the last one is complete are they renamed into place, in the order of the
// generators, so that a run that fails or is stopped leaves the previous set of that name
// whole and never a mix of two runs. besselResult is the shared result slot of every Bessel
// evaluation of the run: a call with no value to give hands on what it holds, and it keeps
// the last value given when the run ends. threads = 0 takes as many as the grid keeps busy,
// up to every core the process may run on (fieldmap::ThreadsForGrid). Checks CheckFieldRun(in) first. Throws what the
// system throws (std::bad_alloc), with every temporary removed.
FieldRunResult RunFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                            const std::filesystem::path& workingDirectory, unsigned threads = 0);

// The same, with the five files left staged in `files` (complete and on disk, not yet in
// place), for a caller that publishes more files with them; a failed run leaves nothing in
// the set.
FieldRunResult StageFieldMaps(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                              const std::filesystem::path& workingDirectory, FileSet& files, unsigned threads = 0);

// The values of the same run without its files: the five generators of in.polarization one
// after the other, with the same reports to the observer, and for an observer that wants
// values (WantsValues) exactly the numbers RunFieldMaps's field files read back as, from the
// formatter's own arithmetic; no text is made and no file or folder is created, so the
// result's file list is empty. besselResult, threads and the checks (CheckFieldRun, the File
// Name text included) are as for RunFieldMaps, and so is the slot left when the run ends.
FieldRunResult ComputeFieldValues(const FieldRunInputs& in, Value& besselResult, FieldRunObserver& observer,
                                  unsigned threads = 0);

}  // namespace tavora
