#pragma once
// A window model driven as a user would drive the window, with fakes for the platform and a
// scratch working directory for the files it writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "support/fakes.h"
#include "support/modes.h"
#include "support/scratch.h"

namespace tavora::testing {

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : observer(model) {
    model.SetObserver(&observer);
    model.SetFileOpenDialog(&dialog);
    model.SetShell(&shell);
    model.SetWorkingDirectory(dir);
    model.SetThreads(2);
  }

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
  void FillTe11() { Fill(ModeBoxes{}); }
  void Fill(const ModeBoxes& mode) {
    Pick(mode.polarization);
    for (const auto& [box, text] : mode.Texts()) model.SetText(box, text);
  }
  void WriteFile(const std::filesystem::path& p, const std::string& content) const {
    std::ofstream(p, std::ios::binary) << content;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (int i = 0; i < kControlCount; ++i) t.push_back(model.Text(static_cast<Control>(i)));
    return t;
  }

  TempDir scratch;
  std::filesystem::path dir = scratch.path();
  MainFormModel model;
  RecordingObserver observer;
  FakeFileOpenDialog dialog;
  FakeShell shell;
};

}  // namespace tavora::testing
