#include "app/filecommands.h"

#include <cstring>

#include "app/boxitems.h"
#include "app/mainform.h"
#include "common/atomicfile.h"
#include "common/numtext.h"
#include "common/readfile.h"
#include "fieldmap/runcheck.h"
#include "paramfile/paramfile.h"

namespace tavora {
namespace {

using app_detail::BoxItem;
using app_detail::kBoxItems;
using app_detail::kItemBoxNames;

constexpr const char* kOpenFilter = "All Files (*.*)|*.*|Parameter Files (*.pfc)|*.pfc|";
constexpr int kOpenFilterIndex = 2;
constexpr const char* kOpenTitle = "File Open";

// A parameter file is one short line; anything beyond this is not one.
constexpr std::size_t kMaxParameterFileBytes = std::size_t{1} << 20;

}  // namespace

void FileCommands::ComposeName() {
  const std::string base = ComposeBaseName(
      model_.Text(Control::lblPolarizationResult), LenientNumber(model_.Text(Control::txtAzimuthalModeNumber)),
      LenientNumber(model_.Text(Control::txtRadialModeNumber)), model_.Text(Control::txtSubName));
  model_.params_.OpenNewFile = base;
  model_.SetText(Control::txtOpenNewFile, ParameterFileName(base));
}

void FileCommands::AutoSave() {
  ComposeName();
  model_.RefreshEigenValue();
  WriteParameterFile();
}

void FileCommands::SaveAs() {
  model_.RefreshEigenValue();
  WriteParameterFile();
}

std::filesystem::path FileCommands::Resolve(const std::string& name) const {
  std::filesystem::path path(name);
  if (path.is_relative() && !model_.workingDirectory_.empty()) return model_.workingDirectory_ / path;
  return path;
}

std::optional<ParameterFileContent> FileCommands::PrepareParameterFile() {
  // A save keeps the eigenvalue box's text unchanged.
  model_.GatherBoxes(MainFormModel::EigenValueAs::Text);
  std::array<Value, kItemCount> items;
  for (const BoxItem& b : kBoxItems) items[static_cast<std::size_t>(b.item)] = model_.params_.*b.member;
  // The line format has no escape for a double quote: such a line would not read back.
  if (std::optional<ParameterItem> bad = FirstUnwritableItem(items)) {
    const std::string box = kItemBoxNames[*bad];
    model_.Fail(InputFailure(box, items[static_cast<std::size_t>(*bad)].IsText()
                                      ? box + " holds a double quote, which a parameter file cannot keep"
                                      : box + " is too large for a parameter file"));
    return std::nullopt;
  }
  const std::string& name = model_.Text(Control::txtOpenNewFile);
  if (name.empty()) {
    model_.Fail(InputFailure("File Name", "File Name is empty"));
    return std::nullopt;
  }
  // A composed name is fixed in the box it came from.
  const bool composed = FileNameRefusal(model_.Text(Control::txtSubName), "").has_value();
  if (std::optional<Failure> refusal = FileNameRefusal(name, composed ? "Sub Name" : "File Name")) {
    model_.Fail(*refusal);
    return std::nullopt;
  }
  return ParameterFileContent{Resolve(name), FormatParameterLine(items)};
}

void FileCommands::WriteParameterFile() {
  const std::optional<ParameterFileContent> file = PrepareParameterFile();
  if (!file) return;
  std::string error;
  if (!WriteFileAtomically(file->path, file->line, error)) {
    model_.Fail(FileFailure(file->path.string(), error));
    return;
  }
  model_.Succeed("Saved " + file->path.string(), {file->path});
}

namespace {

// A file item shown in a number box after Open: a number as signed-position text, a
// quoted text only when it reads as a number (anything else cannot be shown).
std::optional<std::string> SignedPositionTextOf(const Value& item) {
  if (item.IsNumber()) return SignedPositionText(item.Number());
  if (std::optional<double> v = StrictNumber(item.Text())) return SignedPositionText(*v);
  return std::nullopt;
}

}  // namespace

void FileCommands::Open(OpenFrom from) {
  if (model_.dialog_) {
    const FileDialogRequest request{kOpenFilter, kOpenFilterIndex, kOpenTitle, dialogFileName_};
    // A cancelled dialog keeps its previous name, and Open goes on with it.
    if (std::optional<std::string> chosen = model_.dialog_->Show(request)) dialogFileName_ = *chosen;
  }
  if (dialogFileName_.empty()) {
    model_.Fail(InputFailure("File Name", "No parameter file chosen"), false);
    return;
  }

  // All reading comes before the first assignment, so a file that does not read changes
  // nothing.
  const std::filesystem::path path = Resolve(dialogFileName_);
  std::string content;
  if (std::optional<std::string> error = ReadWholeFile(path, kMaxParameterFileBytes, "a parameter file", content)) {
    model_.Fail(FileFailure(path.string(), *error), false);
    return;
  }
  std::string why;
  const std::optional<ParameterFileItems> file = ParseParameterFile(content, &why);
  if (!file) {
    model_.Fail(FileFailure(path.string(), path.string() + ": " + why), false);
    return;
  }
  const std::array<Value, kItemCount>& item = file->asItCame;

  model_.SetText(Control::txtSubName, ValueText(item[kSubName]));
  model_.params_.SubName = item[kSubName];
  model_.SetText(Control::txtOpenNewFile, dialogFileName_);
  model_.SetText(Control::lblPolarizationResult, ValueText(item[kPolarization]));
  model_.params_.Polarization = item[kPolarization];

  // An item that reads but cannot be shown ends the command with the assignments before it done.
  const auto assignNumberBox = [&](Control box, ParameterItem index, Value& member) {
    const std::optional<std::string> text = SignedPositionTextOf(item[static_cast<std::size_t>(index)]);
    if (!text) {
      model_.Fail(
          FileFailure(path.string(), path.string() + ": item " + std::to_string(index + 1) + " is not a number"),
          false);
      return false;
    }
    model_.SetText(box, *text);
    member = item[static_cast<std::size_t>(index)];
    return true;
  };
  if (!assignNumberBox(Control::txtAzimuthalModeNumber, kAzimuthalModeNumber, model_.params_.AzimuthalModeNumber))
    return;
  const double radial = file->radialModeNumber;
  model_.SetText(Control::txtRadialModeNumber, SignedPositionText(radial));
  model_.params_.RadialModeNumber = radial;

  const double u = LenientNumber(file->eigenValueText);
  model_.params_.EigenValueUmn = u;
  model_.SetText(Control::txtEigenValueUmn, from == OpenFrom::Menu ? SignedPositionText(u) : ExactNumberText(u));

  for (int index = kWGRadius; index <= kPhase; ++index) {
    const BoxItem& b = kBoxItems[index];
    if (!assignNumberBox(b.box, b.item, model_.params_.*b.member)) return;
  }
  model_.SetText(Control::txtDistance, SignedPositionText(file->distance));
  model_.params_.Distance = file->distance;
  model_.Succeed("Opened " + path.string(), {});
}

}  // namespace tavora
