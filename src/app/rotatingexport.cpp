#include "app/rotatingexport.h"

#include "common/atomicfile.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

void StageRotatingMode(const FieldRunRecord& picked, Rotation rotation, unsigned threads, ExportFormats exports,
                       const std::filesystem::path& folder, RunPicture* picture, FileSet& files,
                       RotatingOutcome& outcome) {
  outcome = RotatingOutcome{};
  if (!HasRotatingMode(picked.inputs)) {
    outcome.error = "a rotating mode needs m >= 1 (a mode with m = 0 has one angular variant)";
    return;
  }
  FieldRunRecord other;
  if (!RecordOtherVariant(picked.inputs, threads, other, outcome.error)) return;
  const std::optional<FieldRunRecord> rotating = RotatingRecord(picked, other, rotation);
  if (!rotating) {
    outcome.error = "the two variants of the run do not match";
    return;
  }
  FileSet staged;
  if (exports.Any()) {
    const ExportResult exported = StageExports(*rotating, exports, folder, staged);
    if (!exported.ok) {
      outcome.error = exported.error;
      return;
    }
  }
  if (picture) {
    std::filesystem::path file;
    if (!picture->Stage(*rotating, folder, staged, file, outcome.error)) return;
  }
  outcome.files = staged.Targets();
  outcome.powerLine = PowerLine(CheckUnitPower(*rotating));
  outcome.ok = true;
  files.Append(std::move(staged));
}

RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, unsigned threads,
                                  ExportFormats exports, const std::filesystem::path& folder, RunPicture* picture) {
  RotatingOutcome outcome;
  FileSet files;
  StageRotatingMode(picked, rotation, threads, exports, folder, picture, files, outcome);
  if (outcome.ok && !files.PublishAll(outcome.error)) {
    outcome.ok = false;
    outcome.files.clear();
  }
  return outcome;
}

}  // namespace tavora
