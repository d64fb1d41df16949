#pragma once
// Stand-ins for what the window's model is told and asks of the platform: the observer the
// window would be, the file-open dialog, and the help, About and the end of the program.

#include <optional>
#include <string>
#include <vector>

#include "app/mainform.h"

namespace tavora::testing {

// Records what the window would be told.
struct RecordingObserver : ModelObserver {
  explicit RecordingObserver(const MainFormModel& m) : model(m) {}
  void ControlChanged(Control c) override { changes.push_back(c); }
  void ProgressChanged() override {
    const auto& d = model.Progress().drawing;
    frames.push_back(d ? d->text : std::string("<clear>"));
  }
  int CountChanges(Control c) const {
    int n = 0;
    for (Control x : changes) n += x == c;
    return n;
  }
  const MainFormModel& model;
  std::vector<Control> changes;
  std::vector<std::string> frames;
};

// A file-open dialog that answers at once with the file set beforehand.
struct FakeFileOpenDialog : FileOpenDialog {
  std::optional<std::string> Show(const FileDialogRequest& r) override {
    requests.push_back(r);
    return next;
  }
  std::optional<std::string> next;  // the file the user chooses; nothing is Cancel
  std::vector<FileDialogRequest> requests;
};

// Counts the help, About and end-of-program requests instead of carrying them out.
struct FakeShell : Shell {
  void OpenHelp() override { ++help; }
  void ShowAbout() override { ++about; }
  void Quit() override { ++quit; }
  int help = 0, about = 0, quit = 0;
};

}  // namespace tavora::testing
