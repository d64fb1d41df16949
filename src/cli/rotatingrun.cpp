/*
 * Takes threads, exports, folder and preview from the run's options and passes them to
 * tavora::WriteRotatingMode.
 */
#include "cli/rotatingrun.h"

#include "cli/previewpicture.h"

namespace tavora::cli {

RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, const RunOptions& options) {
  return tavora::WriteRotatingMode(picked, rotation, options.threads, options.exports, options.outDir, options.preview);
}

}  // namespace tavora::cli
