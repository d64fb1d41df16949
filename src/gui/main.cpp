// Tavora: the window.
#include <QApplication>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "app/actions.h"
#include "app/mainform.h"
#include "common/version.h"
#include "gui/look.h"
#include "gui/mainwindow.h"
#include "gui/platform.h"
#include "gui/recording.h"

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
          "usage: tavora [--version] [--help] [--record FILE] [Qt options]\n"
          "Opens the Tavora window. Relative file names (the composed parameter file and the\n"
          "field files) are taken in the directory the program was started in.\n"
          "--record FILE writes every action of the session to FILE, which\n"
          "'tavora-calc replay FILE' plays again.\n"
          "tavora-calc computes the same without a window.\n");
      return 0;
    }
  }
  return -1;
}

// --record FILE (or --record=FILE), taken out of the arguments before Qt reads them. Returns
// false with a message for a --record without a file.
bool TakeRecordOption(int& argc, char** argv, std::string& file) {
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    int taken = 0;
    if (arg == "--record") {
      if (k + 1 >= argc) return false;
      file = argv[k + 1];
      taken = 2;
    } else if (arg.rfind("--record=", 0) == 0) {
      file = arg.substr(9);
      taken = 1;
    }
    if (taken == 0) continue;
    if (file.empty()) return false;
    for (int j = k; j + taken <= argc; ++j) argv[j] = argv[j + taken];
    argc -= taken;
    return true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = AnswerWithoutWindow(argc, argv); status >= 0) return status;
  std::signal(SIGXFSZ, SIG_IGN);  // past a file-size limit a write fails (EFBIG) and the run says so
  std::string recordFile;
  if (!TakeRecordOption(argc, argv, recordFile)) {
    std::fprintf(stderr, "tavora: --record needs a file\n");
    return 2;
  }
  std::ofstream recordStream;
  std::unique_ptr<tavora::ActionRecorder> recorder;
  if (!recordFile.empty()) {
    recordStream.open(recordFile, std::ios::binary | std::ios::trunc);
    if (!recordStream) {
      std::fprintf(stderr, "tavora: cannot write %s\n", recordFile.c_str());
      return 2;
    }
    recorder = std::make_unique<tavora::ActionRecorder>(recordStream);
  }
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
  std::unique_ptr<tavora::RecordedFileOpenDialog> recordedDialog;
  if (recorder) {
    tavora::gui::RecordSession(window, *recorder);
    recordedDialog = std::make_unique<tavora::RecordedFileOpenDialog>(dialog, *recorder);
    model.SetFileOpenDialog(recordedDialog.get());
  }

  window.show();
  const int status = QApplication::exec();
  app.SetModel(nullptr);
  model.SetShell(nullptr);
  model.SetFileOpenDialog(nullptr);
  return status;
}
