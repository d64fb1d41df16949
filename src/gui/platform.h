#pragma once
// The platform behind the model's interfaces: the help, the About window and the end of
// the program (Shell), and the file-open dialog.

#include <QString>
#include <QStringList>
#include <memory>

#include "app/mainform.h"

class QFileDialog;
class QWidget;

namespace tavora::gui {

class AboutWindow;
class HelpWindow;

class QtShell : public Shell {
 public:
  // mainWindow: the window that About's OK activates again and that Quit closes.
  explicit QtShell(QWidget* mainWindow);
  ~QtShell() override;

  void OpenHelp() override;   // the help window on its contents page, modeless
  void ShowAbout() override;  // the About window, created once and reused, modeless
  void Quit() override;       // every window goes, and the event loop ends at once

  // The windows once they have been shown (nothing before).
  AboutWindow* About() const { return about_.get(); }
  HelpWindow* Help() const { return help_.get(); }

 private:
  QWidget* mainWindow_;
  std::unique_ptr<AboutWindow> about_;
  std::unique_ptr<HelpWindow> help_;
};

// A file dialog of the window's own (not the desktop's) that shows its list in detail with
// every column whole: the name takes the room the size, type and date leave, and the dialog
// is wide enough for them where the screen allows.
void ShowWholeColumns(QFileDialog& dialog);

class QtFileOpenDialog : public FileOpenDialog {
 public:
  // parent: the dialog's owner window; model: its working directory is where the dialog
  // starts before any file has been chosen.
  QtFileOpenDialog(QWidget* parent, const MainFormModel& model);

  std::optional<std::string> Show(const FileDialogRequest& request) override;

  // Name filters from a list of description and pattern pairs, each part ended by "|"
  // ("All Files (*.*)|*.*|"). The description is what the user sees; the pattern is what
  // matches, with "*.*" meaning every file and ";" separating patterns.
  static QStringList NameFilters(const std::string& filter);

 private:
  QWidget* parent_;
  const MainFormModel& model_;
};

}  // namespace tavora::gui
