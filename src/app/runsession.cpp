#include "app/runsession.h"

#include <new>

#include "app/rotatingexport.h"
#include "common/atomicfile.h"
#include "common/diskspace.h"
#include "fieldrecord/recordfiles.h"
#include "fieldrecord/recordfollower.h"

namespace tavora {
namespace {

// The name the lock of a run takes: its field files' name without the component ("ote11").
std::string RunName(const std::filesystem::path& firstFieldFile) {
  std::string name = firstFieldFile.filename().string();
  name.resize(name.size() - 2);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// Not enough memory for a run's grid; the previous files stand.
Failure MemoryFailure(int n) {
  return Failure{
      FailureKind::Memory, "Screen Size",
      "Not enough memory for a Screen Size of " + std::to_string(n) + ": take a smaller grid or fewer threads"};
}

RunCompanions CompanionsOf(const RunSessionOptions& options) {
  RunCompanions companions;
  companions.SetExports(options.exports);
  companions.SetPicture(options.picture);
  companions.SetRotation(options.rotation);
  return companions;
}

}  // namespace

std::optional<Failure> ClaimRunOutput(const FieldRunInputs& in, const std::filesystem::path& folder,
                                      std::uint64_t bytes, RunLock::Wait wait, RunLock& lock) {
  const std::filesystem::path first =
      FieldFilePath(in.fileNameText, GeneratorsOf(in.polarization).front().component, folder);
  std::filesystem::path where = first.parent_path();
  if (where.empty()) where = ".";
  // The files an earlier publication replaced may still be being freed: their room counts.
  WaitForReplacedFilesFreed();
  if (std::optional<Failure> refusal = CheckFreeSpace(where, bytes)) return refusal;
  std::string error;
  if (!lock.Acquire(where, RunName(first), wait, error)) return RefusedFailure(error);
  // Holding the lock, no live run of this name writes: a temporary of any file of the name
  // (whatever an earlier run wrote: TE or TM field files, exports, picture, rotating mode,
  // parameter file) that no writer holds was left by a run that was killed. Every such file
  // is named RunFilePath(fileNameText, its ending). Only a killed run leaves its lock file,
  // so only an inherited lock costs a look through the folder: a run into a sweep's folder
  // of thousands of files then costs what one into an empty folder does. Cleared here, so
  // that an export under the inherited lock, which removes the lock file, clears them too.
  if (lock.Inherited()) RemoveStaleTemporaries(RunFilePath(in.fileNameText, "", folder));
  return std::nullopt;
}

// The values of a run without its files.
RunSessionOutcome ValuesOnly(const FieldRunInputs& in, const RunSessionOptions& options, FieldRunObserver& progress,
                             Value& besselSlot) {
  RunSessionOutcome outcome;
  const int n = *GridLastIndex(in.screenSize) + 1;
  // The values are all such a run gives: a grid above what a record keeps is refused before
  // any work, not computed for nothing.
  if (n > kMaxRecordedGridSize) {
    outcome.failure = Failure{FailureKind::Refused, "Screen Size",
                              "A Screen Size above " + std::to_string(kMaxRecordedGridSize) +
                                  " is not kept in memory: write the field files instead"};
    return outcome;
  }
  const auto record = std::make_shared<FieldRunRecord>();
  FieldRunRecorder recorder(in, progress, *record);
  try {
    FieldRunResult result = ComputeFieldValues(in, besselSlot, recorder, options.threads);
    if (!result.ok) {
      outcome.failure = RefusedFailure(result.error);
      return outcome;
    }
  } catch (const RunStopped& stopped) {
    outcome.failure = Failure{FailureKind::Stopped, {}, stopped.what()};
    return outcome;
  } catch (const std::bad_alloc&) {
    outcome.failure = MemoryFailure(n);
    return outcome;
  }
  record->unitPower = UnitPower(*record);
  if (options.checkPower) outcome.power = CheckUnitPower(*record);
  if (options.keepValues) outcome.record = record;
  return outcome;
}

RunSessionOutcome RunFieldSession(const FieldRunInputs& in, const RunSessionOptions& options,
                                  FieldRunObserver& progress, Value& besselSlot) {
  if (!options.writeFiles) return ValuesOnly(in, options, progress, besselSlot);
  RunSessionOutcome outcome;
  const auto fail = [&](Failure failure) {
    outcome = RunSessionOutcome{};
    outcome.failure = std::move(failure);
    return outcome;
  };
  const RunCompanions companions = CompanionsOf(options);
  if (std::optional<std::string> refusal = companions.Refusal(in)) return fail(RefusedFailure(*refusal));

  RunLock lock;
  if (std::optional<Failure> refused =
          ClaimRunOutput(in, options.folder, FieldRunOutputBytes(in) + companions.Bytes(in),
                         options.waitForOtherRuns ? RunLock::Wait::Yes : RunLock::Wait::No, lock)) {
    return fail(*refused);
  }
  // The parameter file is staged now, so that a folder it cannot go into costs no run, and
  // published last, once the files it reproduces are in place.
  FileSet parameterFile;
  if (options.parameterFile) {
    std::string error;
    AtomicFile* file = parameterFile.Add(options.parameterFile->path, error);
    if (file == nullptr || !file->Write(options.parameterFile->line)) {
      return fail(FileFailure(file == nullptr ? error : file->Error()));
    }
    outcome.files.push_back(options.parameterFile->path);
  }

  const int n = *GridLastIndex(in.screenSize) + 1;
  std::string error;
  try {
    FileSet files;
    FieldRunObserver* observer = &progress;
    std::shared_ptr<FieldRunRecord> record;
    std::optional<FieldRunRecorder> recorder;
    std::optional<UnitPowerSum> powerSum;
    // Both read the record: declared after it, they end before it.
    std::optional<ExportWriter> exports;
    std::optional<RecordFollower> follower;
    if (options.keepValues || companions.NeedsValues()) {
      // The recorder passes every report on to the progress display.
      record = std::make_shared<FieldRunRecord>();
      observer = &recorder.emplace(in, progress, *record);
      if (companions.Exports().Any() && recorder->Recording()) {
        // Staged before the run, so that a file that cannot be created costs no run; each
        // component's exports then go out while the run computes the next.
        std::vector<Component> components;
        for (const GeneratorSpec& g : GeneratorsOf(in.polarization)) components.push_back(g.component);
        if (!exports.emplace(*record).Stage(companions.Exports(), components, options.folder, error)) {
          return fail(FileFailure(error));
        }
        // Kept for the exports alone, the record goes a component at a time as they are done.
        if (!options.keepValues && !companions.HasPicture() && !companions.HasRotation()) {
          exports->FreeComponentsAfterUse(*record, RecordFollower::UsersOf(components));
        }
      }
      observer = &follower.emplace(*recorder, *record, exports ? &*exports : nullptr);
    } else if (options.checkPower && progress.WantsValues()) {
      // A run for an observer that wants no values sums the power itself, keeping no grid.
      observer = &powerSum.emplace(in, progress);
    }
    FieldRunResult result = StageFieldMaps(in, besselSlot, *observer, options.folder, files, options.threads);
    if (!result.ok) return fail(FileFailure(result.error));
    outcome.fieldFiles = result.files.size();
    if (recorder && recorder->Complete()) {
      record->unitPower = follower->UnitPower();  // summed once, for the check and the exports
      outcome.power = CheckUnitPower(*record);
    } else {
      follower.reset();  // each waits for its work still reading the record
      exports.reset();
      record.reset();
      if (powerSum) {
        if (std::optional<double> sum = powerSum->Power()) outcome.power = CheckUnitPower(*sum, in, n);
      } else if (options.checkPower && result.unitPower) {
        outcome.power = CheckUnitPower(*result.unitPower, in, n);
      }
    }
    if (!companions.Stage(record.get(), exports ? &*exports : nullptr, options.folder, options.threads, files,
                          result.files, outcome.rotatingPower, error)) {
      return fail(FileFailure(error));
    }
    files.Append(std::move(parameterFile));
    if (!files.PublishAll(error)) return fail(FileFailure(error));
    outcome.files.insert(outcome.files.end(), result.files.begin(), result.files.end());
    if (options.keepValues) outcome.record = std::move(record);
    return outcome;
  } catch (const RunStopped& stopped) {
    // Esc, or the end of the program: what was staged is gone with the file set.
    return fail(Failure{FailureKind::Stopped, {}, stopped.what()});
  } catch (const std::bad_alloc&) {
    // Whatever was staged is gone with the file set; the previous files stand.
    return fail(MemoryFailure(n));
  } catch (const std::exception& e) {
    return fail(Failure{FailureKind::File, {}, std::string("The calculation stopped: ") + e.what()});
  }
}

RunSessionOutcome ExportDoneRun(const FieldRunRecord& run, ExportFormats formats, std::optional<Rotation> rotation,
                                const std::filesystem::path& folder, unsigned threads) {
  RunSessionOutcome outcome;
  if (rotation && !HasRotatingMode(run.inputs)) {
    outcome.failure = RefusedFailure("A rotating mode needs m >= 1");
    return outcome;
  }
  // Under the run's lock, so that a run of the same name in progress (the tool, another
  // window) never sees its files mixed with these. The rotating mode's exports take as many
  // bytes again.
  RunLock lock;
  const std::uint64_t bytes = ExportBytes(formats, run.size, run.components.size()) * (rotation ? 2 : 1);
  if (std::optional<Failure> refused = ClaimRunOutput(run.inputs, folder, bytes, RunLock::Wait::No, lock)) {
    outcome.failure = refused;
    return outcome;
  }
  const ExportResult exported = WriteExports(run, formats, folder);
  if (!exported.ok) {
    outcome.failure = FileFailure(exported.error);
    return outcome;
  }
  outcome.files = exported.files;
  if (rotation) {
    const RotatingOutcome rotating = WriteRotatingMode(run, *rotation, threads, formats, folder, nullptr);
    if (rotating.failure) {
      // The run's own exports are written; the message names them and why the rest is not.
      Failure failure = *rotating.failure;
      failure.message = ExportedMessage(outcome.files) + ", but not the " + RotationName(*rotation) +
                        "-rotating mode: " + failure.message;
      outcome.failure = std::move(failure);
      return outcome;
    }
    outcome.files.insert(outcome.files.end(), rotating.files.begin(), rotating.files.end());
    outcome.rotatingPower = rotating.powerLine;
  }
  return outcome;
}

std::optional<RunSessionOutcome> WriteKeptFieldFiles(const FieldRunRecord& run, const FieldRunInputs& names,
                                                     const std::filesystem::path& folder, unsigned threads) {
  RunSessionOutcome outcome;
  RunLock lock;
  if (std::optional<Failure> refused =
          ClaimRunOutput(names, folder, FieldRunOutputBytes(names), RunLock::Wait::Yes, lock)) {
    outcome.failure = refused;
    return outcome;
  }
  FileSet files;
  std::string error;
  std::vector<std::filesystem::path> staged;
  try {
    const KeptText kept = StageRecordFieldFiles(run, names, folder, threads, files, staged, error);
    if (kept == KeptText::Unknown) return std::nullopt;
    if (kept == KeptText::Failed || !files.PublishAll(error)) {
      outcome.failure = FileFailure(error);
      return outcome;
    }
  } catch (const std::bad_alloc&) {
    outcome.failure = MemoryFailure(run.size);
    return outcome;
  }
  outcome.files = std::move(staged);
  outcome.fieldFiles = outcome.files.size();
  return outcome;
}

}  // namespace tavora
