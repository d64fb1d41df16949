#pragma once
// The one way into a calculation that writes or keeps values: a run session takes checked,
// typed inputs (FieldRunInputs) and options, and owns everything around the field maps: the
// free-space check and the lock on the run's name in its folder, the cleanup of what killed
// runs of the name left, the staging of the field files with their companions (exports,
// picture, rotating mode) and the parameter file, and their publication together. The
// window's Calculation gathers and checks its boxes and then calls it; the tool reaches it
// through the window's model; the Python module calls it with numbers.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/afterrun.h"
#include "app/filecommands.h"
#include "common/failure.h"
#include "common/runlock.h"
#include "common/value.h"
#include "fieldmap/fieldmap.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/rotating.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

// Thrown from a progress report to stop a session: what was staged is removed, the previous
// files of the name stay whole, and the outcome is a Stopped failure.
struct RunStopped : std::exception {
  const char* what() const noexcept override { return "Calculation stopped"; }
};

struct RunSessionOptions {
  std::filesystem::path folder;  // relative file names are resolved here
  unsigned threads = 0;          // 0: as many as the grid keeps busy, up to every core
  // Another run holding the name's lock: wait for it (the tool), or fail at once (a window
  // must not freeze).
  bool waitForOtherRuns = false;
  bool keepValues = false;  // the outcome hands out the run's values (FieldRunRecord)
  bool checkPower = false;  // the unit-power check, also when no values are kept
  // Published with the field files, in this order after them.
  ExportFormats exports;
  RunPicture* picture = nullptr;
  std::optional<Rotation> rotation;
  std::optional<ParameterFileContent> parameterFile;  // published last, listed first
  // False: the values only (keepValues and checkPower as asked), no file written, no lock
  // taken, and no companions or parameter file.
  bool writeFiles = true;
};

struct RunSessionOutcome {
  std::optional<Failure> failure;            // nothing when every file was published
  std::vector<std::filesystem::path> files;  // the parameter file, the field files, the rest
  std::size_t fieldFiles = 0;
  std::optional<UnitPowerCheck> power;
  std::string rotatingPower;                     // the rotating mode's check, or empty
  std::shared_ptr<const FieldRunRecord> record;  // with keepValues, on success
  bool Ok() const { return !failure; }
};

// A run of checked inputs (CheckFieldRun passed) with its files published together.
// progress is told of every generator and column (it may throw RunStopped); besselSlot is
// the run's shared Bessel result slot, left as the run leaves it.
RunSessionOutcome RunFieldSession(const FieldRunInputs& in, const RunSessionOptions& options,
                                  FieldRunObserver& progress, Value& besselSlot);

// The exports of a run that is done (the window's Export), under the run's lock beside its
// field files, and then its rotating mode with the same exports when asked for. A failure
// of the rotating mode alone leaves the run's exports published: the outcome names them in
// files beside its failure.
RunSessionOutcome ExportDoneRun(const FieldRunRecord& run, ExportFormats formats, std::optional<Rotation> rotation,
                                const std::filesystem::path& folder, unsigned threads);

// The field files of a run that is done, from its kept values instead of a new calculation
// (the Python module's FieldMaps.write()): the same bytes as the run's own files, named
// after names.fileNameText (the run's inputs under the name to take), under the lock of that
// name, waiting for another run of it, published together. threads: files formatted side by
// side, 0 for one per component. Nothing, with nothing written, for the rare record whose
// text its values do not tell (fieldrecord/recordfiles.h): compute the run's files then.
std::optional<RunSessionOutcome> WriteKeptFieldFiles(const FieldRunRecord& run, const FieldRunInputs& names,
                                                     const std::filesystem::path& folder, unsigned threads);

// Before a run or an export writes files of a run of these inputs: room in the folder for
// bytes more, and the lock of the run's name there. A failure when either is refused.
std::optional<Failure> ClaimRunOutput(const FieldRunInputs& in, const std::filesystem::path& folder,
                                      std::uint64_t bytes, RunLock::Wait wait, RunLock& lock);

}  // namespace tavora
