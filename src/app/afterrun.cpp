/*
 * Decides whether a run can have its companion files, bounds their size, stages them in the run's
 * FileSet, and words the messages that follow. Refusal and Bytes work from the inputs alone,
 * before anything is written, while Stage needs the finished record. The settings made on
 * RunCompanions steer all three, so they must not change between the check and the staging.
 */
#include "app/afterrun.h"

#include <cctype>

#include "app/rotatingexport.h"
#include "common/atomicfile.h"

namespace tavora {

namespace fs = std::filesystem;

std::optional<std::string> RunCompanions::Refusal(const FieldRunInputs& in) const {
  if (rotation_ && !HasRotatingMode(in)) {
    return "A rotating mode needs m >= 1: a mode with m = 0 has one angular variant";
  }
  // GridLastIndex is dereferenced unchecked, so the screen size must already be known to give a
  // grid. A last index of 100 means 101 points a side.
  if (NeedsValues() && *GridLastIndex(in.screenSize) + 1 > kMaxRecordedGridSize) {
    return "the preview and the exports need a grid of at most " + std::to_string(kMaxRecordedGridSize) + " x " +
           std::to_string(kMaxRecordedGridSize);
  }
  return std::nullopt;
}

std::uint64_t RunCompanions::Bytes(const FieldRunInputs& in) const {
  const int n = *GridLastIndex(in.screenSize) + 1;
  const std::uint64_t bytes =
      ExportBytes(exports_, n, GeneratorsOf(in.polarization).size()) + (picture_ ? picture_->Bytes() : 0);
  // The rotating mode's files are as large again.
  return rotation_ ? 2 * bytes : bytes;
}

bool RunCompanions::Stage(const FieldRunRecord* record, ExportWriter* exports, const fs::path& folder, unsigned threads,
                          FileSet& files, std::vector<fs::path>& staged, std::string& rotatingPowerLine,
                          std::string& error) const {
  // Cleared before the early return, so that a reused string cannot carry an earlier run's line.
  rotatingPowerLine.clear();
  if (!NeedsValues()) return true;
  if (record == nullptr || (exports_.Any() && exports == nullptr)) {
    error = "the values of the run were not kept for the preview and the exports";
    return false;
  }
  // Exports, picture and rotating files are staged in this order, and the first failure ends the
  // call. By then staged may already hold names, so on false the caller must not take it as a
  // finished list.
  if (exports_.Any()) {
    ExportResult exported = exports->Finish(files);
    if (!exported.ok) {
      error = exported.error;
      return false;
    }
    staged.insert(staged.end(), exported.files.begin(), exported.files.end());
  }
  if (picture_) {
    fs::path file;
    if (!picture_->Stage(*record, folder, files, file, error)) return false;
    staged.push_back(file);
  }
  if (rotation_) {
    RotatingOutcome rotating;
    StageRotatingMode(*record, *rotation_, threads, exports_, folder, picture_, files, rotating);
    if (rotating.failure) {
      error = std::string(RotationName(*rotation_)) + "-rotating mode: " + rotating.failure->message;
      return false;
    }
    staged.insert(staged.end(), rotating.files.begin(), rotating.files.end());
    rotatingPowerLine = std::string(RotationName(*rotation_)) + "-rotating " + rotating.powerLine;
  }
  return true;
}

std::string PowerLine(const std::optional<UnitPowerCheck>& check) {
  if (check) return check->text;
  return "unit power: not checked (a grid side above " + std::to_string(kMaxRecordedGridSize) +
         " is not kept in memory)";
}

BoxMessage PowerReport(const UnitPowerCheck& check) {
  std::string text = check.text;
  // toupper is undefined for negative values, hence the cast to unsigned char. "unit power:
  // 1.0012" becomes "Unit power: 1.0012".
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  // A report, not a failure: the files are written either way, and a power off by more than
  // 1 % says its likely cause in the text itself.
  return BoxMessage{std::move(text), kBlack};
}

std::string ExportedMessage(const std::vector<fs::path>& files) { return "Exported " + ExportedFilesText(files); }

}  // namespace tavora
