/*
 * Computes the other angular variant of a run, combines both into a rotating record and stages its
 * exports and picture. The files gather in a local set that joins the caller's only after the last
 * step has succeeded, so a failure adds nothing to the caller's set. One entry point leaves
 * publication to the caller, the other publishes at once.
 */
#include "app/rotatingexport.h"

#include <utility>

#include "common/atomicfile.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

void StageRotatingMode(const FieldRunRecord& picked, Rotation rotation, unsigned threads, ExportFormats exports,
                       const std::filesystem::path& folder, RunPicture* picture, FileSet& files,
                       RotatingOutcome& outcome) {
  // A fresh outcome already holds a failure, which stands until the reset at the end.
  outcome = RotatingOutcome{};
  if (!HasRotatingMode(picked.inputs)) {
    outcome.failure = RefusedFailure("a rotating mode needs m >= 1 (a mode with m = 0 has one angular variant)");
    return;
  }
  std::string error;
  FieldRunRecord other;
  if (!RecordOtherVariant(picked.inputs, threads, other, error)) {
    outcome.failure = RefusedFailure(std::move(error));
    return;
  }
  const std::optional<FieldRunRecord> rotating = RotatingRecord(picked, other, rotation);
  if (!rotating) {
    outcome.failure = RefusedFailure("the two variants of the run do not match");
    return;
  }
  FileSet staged;
  if (exports.Any()) {
    const ExportResult exported = StageExports(*rotating, exports, folder, staged);
    if (!exported.ok) {
      outcome.failure = FileFailure(exported.error);
      return;
    }
  }
  if (picture) {
    std::filesystem::path file;
    if (!picture->Stage(*rotating, folder, staged, file, error)) {
      outcome.failure = FileFailure(std::move(error));
      return;
    }
  }
  // The targets are read before the set is moved into the caller's.
  outcome.files = staged.Targets();
  outcome.powerLine = PowerLine(CheckUnitPower(*rotating));
  outcome.failure.reset();
  files.Append(std::move(staged));
}

RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, unsigned threads,
                                  ExportFormats exports, const std::filesystem::path& folder, RunPicture* picture) {
  RotatingOutcome outcome;
  FileSet files;
  StageRotatingMode(picked, rotation, threads, exports, folder, picture, files, outcome);
  std::string error;
  if (!outcome.failure && !files.PublishAll(error)) {
    outcome.failure = FileFailure(std::move(error));
    // Staging has already listed the targets, so a failed publication must empty the list.
    outcome.files.clear();
  }
  return outcome;
}

}  // namespace tavora
