#pragma once
// The rotating mode of a run, for the window's Export and the tool's --rotating alike: the
// other angular variant is computed in memory (ComputeFieldValues), combined with the run's own values
// (fieldrecord/rotating.h), and the rotating mode's exports, and a picture when one is given,
// are published together beside the run's field files, named <name>.co.* or <name>.counter.*.
// The run's five field files stay the single variant's.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/afterrun.h"
#include "common/failure.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/rotating.h"

namespace tavora {

class FileSet;

struct RotatingOutcome {
  std::optional<Failure> failure = Failure{};  // nothing once its files are staged or written
  std::vector<std::filesystem::path> files;    // the exports, then the picture
  std::string powerLine;                       // "unit power: 1.0000 (within 1%)"
};

// Stages the rotating mode's exports and picture in files, to be published with them (a
// calculation's own files); on success outcome.files names them and outcome.powerLine holds
// the check. Threads for the other variant's field maps, 0 for every core; picture may be null.
void StageRotatingMode(const FieldRunRecord& picked, Rotation rotation, unsigned threads, ExportFormats exports,
                       const std::filesystem::path& folder, RunPicture* picture, FileSet& files,
                       RotatingOutcome& outcome);

// The same, published at once: the window's Export of a run that is done.
RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, unsigned threads,
                                  ExportFormats exports, const std::filesystem::path& folder, RunPicture* picture);

// A rotating mode needs two angular variants: m >= 1.
inline bool HasRotatingMode(const FieldRunInputs& in) { return in.m >= 1.0; }

}  // namespace tavora
