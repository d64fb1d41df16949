// Tavora: the window.
#include <QApplication>
#include <filesystem>

#include "app/mainform.h"
#include "gui/look.h"
#include "gui/mainwindow.h"
#include "gui/platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tavora::gui::ApplyTavoraLook(app);

  tavora::MainFormModel model;
  // Relative file names (the composed parameter and field files) go to the directory the
  // program was started in.
  std::error_code error;
  model.SetWorkingDirectory(std::filesystem::current_path(error));

  tavora::gui::MainWindow window(model);
  tavora::gui::QtShell shell(&window);
  tavora::gui::QtFileOpenDialog dialog(&window, model);
  model.SetShell(&shell);
  model.SetFileOpenDialog(&dialog);

  window.show();
  const int status = QApplication::exec();
  model.SetShell(nullptr);
  model.SetFileOpenDialog(nullptr);
  return status;
}
