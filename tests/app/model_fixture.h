#pragma once
// A window model driven as a user would drive the window, with fakes for the platform and a
// scratch working directory for the files it writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

struct FakeDialog : FileOpenDialog {
  std::optional<std::string> Show(const FileDialogRequest& r) override {
    requests.push_back(r);
    return next;
  }
  std::optional<std::string> next;  // the path the user chooses; nothing = Cancel
  std::vector<FileDialogRequest> requests;
};

struct FakeShell : Shell {
  void OpenHelp() override { ++help; }
  void ShowAbout() override { ++about; }
  void Quit() override { ++quit; }
  int help = 0, about = 0, quit = 0;
};

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : observer(model) {
    dir = std::filesystem::temp_directory_path() /
          ("tavora-app-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    model.SetObserver(&observer);
    model.SetFileOpenDialog(&dialog);
    model.SetShell(&shell);
    model.SetWorkingDirectory(dir);
    model.SetThreads(2);
  }
  ~ModelTest() override { std::filesystem::remove_all(dir); }

  // Types text into a box one keystroke at a time, as a user does: every prefix is a change.
  void Type(Control c, const std::string& text) {
    for (size_t i = 1; i <= text.size(); ++i) model.SetText(c, text.substr(0, i));
  }
  void Pick(const std::string& code) {
    const auto& list = model.PolarizationList();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == code) model.PickPolarization(static_cast<int>(i));
    }
  }
  // Fills every box of a typical TE11 run (D = 20 mm, f = 10 GHz, 16 x 16 grid).
  void FillTe11() {
    Pick("OTE");
    model.SetText(Control::txtAzimuthalModeNumber, "1");
    model.SetText(Control::txtRadialModeNumber, "1");
    model.SetText(Control::txtSubName, "Test");
    model.SetText(Control::txtRealWGDiameter, "20");
    model.SetText(Control::txtFrequency, "10");
    model.SetText(Control::txtScreenSize, "16");
    model.SetText(Control::txtWGRadius, "7.5");
    model.SetText(Control::txtWGCenterX, "7.5");
    model.SetText(Control::txtWGCenterY, "7.5");
    model.SetText(Control::txtPhase, "30");
    model.SetText(Control::txtDistance, "10");
  }
  std::string ReadFile(const std::filesystem::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteFile(const std::filesystem::path& p, const std::string& content) const {
    std::ofstream(p, std::ios::binary) << content;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (int i = 0; i < kControlCount; ++i) t.push_back(model.Text(static_cast<Control>(i)));
    return t;
  }

  MainFormModel model;
  RecordingObserver observer;
  FakeDialog dialog;
  FakeShell shell;
  std::filesystem::path dir;
};

}  // namespace tavora::testing
