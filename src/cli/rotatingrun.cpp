#include "cli/rotatingrun.h"

#include "app/afterrun.h"
#include "cli/previewpicture.h"
#include "common/atomicfile.h"
#include "fieldview/exports.h"
#include "fieldview/unitpower.h"

namespace tavora::cli {

RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, const RunOptions& options) {
  RotatingOutcome outcome;
  if (!(picked.inputs.m >= 1.0)) {
    outcome.error = "a rotating mode needs m >= 1 (a mode with m = 0 has one angular variant)";
    return outcome;
  }
  FieldRunRecord other;
  if (!RecordOtherVariant(picked.inputs, options.threads, other, outcome.error)) return outcome;
  const std::optional<FieldRunRecord> rotating = RotatingRecord(picked, other, rotation);
  if (!rotating) {
    outcome.error = "the two variants of the run do not match";
    return outcome;
  }
  FileSet files;
  if (options.exports.Any()) {
    const ExportResult exported = StageExports(*rotating, options.exports, options.outDir, files);
    if (!exported.ok) {
      outcome.error = exported.error;
      return outcome;
    }
  }
  if (options.preview) {
    std::filesystem::path staged;
    if (!options.preview->Stage(*rotating, options.outDir, files, staged, outcome.error)) return outcome;
  }
  if (!files.PublishAll(outcome.error)) return outcome;
  outcome.files = files.Targets();
  outcome.powerLine = PowerLine(CheckUnitPower(*rotating));
  outcome.ok = true;
  return outcome;
}

}  // namespace tavora::cli
