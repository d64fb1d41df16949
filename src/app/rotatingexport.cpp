#include "app/rotatingexport.h"

#include "common/atomicfile.h"
#include "fieldview/unitpower.h"

namespace tavora {

RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, unsigned threads,
                                  ExportFormats exports, const std::filesystem::path& folder, RunPicture* picture) {
  RotatingOutcome outcome;
  if (!HasRotatingMode(picked.inputs)) {
    outcome.error = "a rotating mode needs m >= 1 (a mode with m = 0 has one angular variant)";
    return outcome;
  }
  FieldRunRecord other;
  if (!RecordOtherVariant(picked.inputs, threads, other, outcome.error)) return outcome;
  const std::optional<FieldRunRecord> rotating = RotatingRecord(picked, other, rotation);
  if (!rotating) {
    outcome.error = "the two variants of the run do not match";
    return outcome;
  }
  FileSet files;
  if (exports.Any()) {
    const ExportResult exported = StageExports(*rotating, exports, folder, files);
    if (!exported.ok) {
      outcome.error = exported.error;
      return outcome;
    }
  }
  if (picture) {
    std::filesystem::path staged;
    if (!picture->Stage(*rotating, folder, files, staged, outcome.error)) return outcome;
  }
  if (!files.PublishAll(outcome.error)) return outcome;
  outcome.files = files.Targets();
  outcome.powerLine = PowerLine(CheckUnitPower(*rotating));
  outcome.ok = true;
  return outcome;
}

}  // namespace tavora
