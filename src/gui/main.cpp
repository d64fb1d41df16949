// Tavora: the window.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "app/mainform.h"
#include "common/version.h"
#include "gui/look.h"
#include "gui/mainwindow.h"
#include "gui/platform.h"

namespace {

// The last line of defence: an exception that escapes a handler (out of memory, a thread
// or file the system refuses) is shown in the progress box, and the window keeps running
// with the user's boxes intact, instead of ending the program.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  void SetModel(tavora::MainFormModel* model) { model_ = model; }

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
      Report("Not enough memory for this command");
    } catch (const std::exception& e) {
      Report(std::string("The command stopped: ") + e.what());
    }
    return false;
  }

 private:
  void Report(const std::string& message) {
    if (model_ != nullptr) model_->ShowMessage(message);
  }
  tavora::MainFormModel* model_ = nullptr;
};

// --version and --help are answered before Qt starts, so that they need no display.
// Returns the exit status when one of them was asked for, or -1 to start the window.
int AnswerWithoutWindow(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--version") == 0) {
      std::printf("tavora %.*s\n", static_cast<int>(tavora::kVersion.size()), tavora::kVersion.data());
      return 0;
    }
    if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0) {
      std::printf(
          "usage: tavora [--version] [--help] [Qt options]\n"
          "Opens the Tavora window. Relative file names (the composed parameter file and the\n"
          "field files) are taken in the directory the program was started in.\n"
          "tavora-calc computes the same without a window.\n");
      return 0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = AnswerWithoutWindow(argc, argv); status >= 0) return status;
  GuardedApplication app(argc, argv);
  // Qt takes the C locale from the environment, and printf-style numbers would follow it:
  // every number the program writes uses "." whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  tavora::gui::ApplyTavoraLook(app);

  tavora::MainFormModel model;
  app.SetModel(&model);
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
  app.SetModel(nullptr);
  model.SetShell(nullptr);
  model.SetFileOpenDialog(nullptr);
  return status;
}
