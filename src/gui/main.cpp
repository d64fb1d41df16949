// Tavora: the window.
#include <QApplication>

#include <clocale>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "app/mainform.h"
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

}  // namespace

int main(int argc, char** argv) {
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
