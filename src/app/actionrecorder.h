#pragma once
// Writes a session of the window as lines of the action language (the window's --record).

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/actionlanguage.h"
#include "app/commands.h"
#include "app/mainform.h"

namespace tavora {

// Each line is flushed as it is written, so that the record survives the program.
class ActionRecorder {
 public:
  explicit ActionRecorder(std::ostream& out);
  void Edited(Control box, std::string_view text);  // one keystroke, paste or cut: the whole text
  void Picked(int index);
  // A command of the registry given at args.from: a menu item, a push button, a toolbar
  // button, or a dialog's answer with what it answered (the export's formats, the chart's mode).
  void Ran(const Command& command, const CommandArgs& args);
  void DoubleClicked();
  void DialogAnswered(const std::optional<std::string>& path);
  bool Good() const;

 private:
  void Line(const std::string& line);
  std::ostream& out_;
};

// The window's file dialog with its answers recorded.
class RecordedFileOpenDialog : public FileOpenDialog {
 public:
  RecordedFileOpenDialog(FileOpenDialog& dialog, ActionRecorder& recorder) : dialog_(dialog), recorder_(recorder) {}
  std::optional<std::string> Show(const FileDialogRequest& request) override;

 private:
  FileOpenDialog& dialog_;
  ActionRecorder& recorder_;
};

}  // namespace tavora
