#pragma once
// The rotating mode of a calculation (--rotating co|counter): the other angular variant is
// computed into a scratch folder, combined with the run's own values, and the rotating
// mode's exports and preview are published together beside the run's field files, named
// <name>.co.* or <name>.counter.*. The run's five field files stay the single variant's.

#include <filesystem>
#include <string>
#include <vector>

#include "cli/calculate.h"
#include "fieldview/fieldrecord.h"
#include "fieldview/rotating.h"

namespace tavora::cli {

struct RotatingOutcome {
  bool ok = false;
  std::string error;
  std::vector<std::filesystem::path> files;  // the exports, then the preview
  std::string powerLine;                      // "unit power: 1.0000 (within 1%)"
};

RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, const RunOptions& options);

}  // namespace tavora::cli
