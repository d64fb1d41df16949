#pragma once
// What follows a calculation, for the window and the tool alike: the files published with
// the five field files (the exports and the picture asked for with the run), the report of
// the unit-power check, and the message of exports written after the run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/rgb.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/rotating.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

class FileSet;

// A picture of a run drawn beside its field files (the tool's --preview, painted with a
// toolkit the core does not link).
class RunPicture {
 public:
  virtual ~RunPicture() = default;
  // The picture's file of a run of these inputs.
  virtual std::filesystem::path FilePath(const FieldRunInputs& in, const std::filesystem::path& folder) const = 0;
  // The most bytes the file can take.
  virtual std::uint64_t Bytes() const = 0;
  // Stages the file in files; false with a message naming the file.
  virtual bool Stage(const FieldRunRecord& record, const std::filesystem::path& folder, FileSet& files,
                     std::filesystem::path& staged, std::string& error) = 0;
};

// The files a calculation writes beside its field files and publishes with them, so that a
// failed or stopped run leaves none of its files and the previous set whole.
class RunCompanions {
 public:
  void SetExports(ExportFormats formats) { exports_ = formats; }
  ExportFormats Exports() const { return exports_; }
  bool HasPicture() const { return picture_ != nullptr; }
  void SetPicture(RunPicture* picture) { picture_ = picture; }
  // The rotating mode's exports and picture too (<name>.co.*), computed once the run is
  // done, and published with the run's files.
  void SetRotation(std::optional<Rotation> rotation) { rotation_ = rotation; }
  bool HasRotation() const { return rotation_.has_value(); }
  // They are drawn from the run's values, which must then be kept.
  bool NeedsValues() const { return exports_.Any() || picture_ != nullptr || rotation_.has_value(); }

  // Before any file is created: why the run cannot have them, or nothing.
  std::optional<std::string> Refusal(const FieldRunInputs& in) const;
  // The most bytes they can take, for the free-space check.
  std::uint64_t Bytes(const FieldRunInputs& in) const;
  // Once the field files are complete: finishes the exports that were written during the run
  // (by `exports`, which staged them; null when there are none), stages the picture and the
  // rotating mode's files, all in `files`, and adds their names to `staged`; false with error
  // fails the calculation. rotatingPowerLine takes the rotating mode's power check
  // ("co-rotating unit power: 1.0000 (within 1%)"), or the empty text without one; threads
  // are for its other variant's field maps.
  bool Stage(const FieldRunRecord* record, ExportWriter* exports, const std::filesystem::path& folder, unsigned threads,
             FileSet& files, std::vector<std::filesystem::path>& staged, std::string& rotatingPowerLine,
             std::string& error) const;

 private:
  ExportFormats exports_;
  RunPicture* picture_ = nullptr;
  std::optional<Rotation> rotation_;
};

// A message for the progress box.
struct BoxMessage {
  std::string text;
  Rgb colour;
};

// The line of the unit-power check as the tool prints it ("unit power: 1.0012 (within 1%)"),
// or why there is none.
std::string PowerLine(const std::optional<UnitPowerCheck>& check);
// The same as the progress box shows it once a calculation is done: a sentence, always black
// (red is for failures), naming the likely cause when the power is off by more than 1 %.
BoxMessage PowerReport(const UnitPowerCheck& check);

// "Exported ote11.vti and 5 NumPy files".
std::string ExportedMessage(const std::vector<std::filesystem::path>& files);

}  // namespace tavora
