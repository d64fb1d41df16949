#pragma once
// The window's commands on parameter files: composing the file name, Auto Save, Save As and
// Open. They read and fill the model's boxes and its parameter set as the window's own
// commands do; the model holds one and forwards its commands here.

#include <filesystem>
#include <optional>
#include <string>

namespace tavora {

class MainFormModel;

// Where Open was chosen: the menu shows the eigenvalue with a sign position, the toolbar
// without.
enum class OpenFrom { Menu, Toolbar };

// A parameter file as a save would write it: where, and its one line.
struct ParameterFileContent {
  std::filesystem::path path;
  std::string line;
};

class FileCommands {
 public:
  explicit FileCommands(MainFormModel& model) : model_(model) {}

  // Make File Name: the base name of polarization, mode numbers and sub name, with ".pfc".
  void ComposeName();
  void AutoSave();  // the name composed afresh, the eigenvalue looked up, then written
  void SaveAs();    // the File Name box as it stands
  // Writes the boxes to the file the File Name box names; the eigenvalue box as its text.
  void WriteParameterFile();
  // The boxes gathered as WriteParameterFile gathers them, and the file it would write; nothing,
  // with the failure reported, when the boxes cannot be saved.
  std::optional<ParameterFileContent> PrepareParameterFile();
  // Open: the dialog's choice (or the name chosen last time), read whole before any box is
  // filled, so that a file that does not read changes nothing.
  void Open(OpenFrom from);

 private:
  std::filesystem::path Resolve(const std::string& name) const;

  MainFormModel& model_;
  std::string dialogFileName_;  // the name chosen last time, kept on cancel
};

}  // namespace tavora
