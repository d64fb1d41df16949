#pragma once
// The preview picture for tavora-calc --preview, behind a Qt-free face: built with Qt's
// painting when the preview library is there, and refused otherwise.

#include <filesystem>
#include <memory>
#include <string>

#include "fieldview/fieldrecord.h"

namespace tavora {
class FileSet;
}

namespace tavora::cli {

// Whether this tavora-calc was built with the preview (Qt 6 Gui was found).
bool PreviewAvailable();

// Draws previews of recorded runs. Holds what drawing text needs (an offscreen
// QGuiApplication) for as long as it lives; make one per command, and only when
// PreviewAvailable().
class PreviewPainter {
 public:
  PreviewPainter();
  ~PreviewPainter();
  PreviewPainter(const PreviewPainter&) = delete;
  PreviewPainter& operator=(const PreviewPainter&) = delete;

  // Stages the run's PNG beside its field files (ote11.png in workingDirectory) in files, to
  // be published with them; on failure returns false with a message naming the file.
  bool Stage(const FieldRunRecord& record, const std::filesystem::path& workingDirectory, FileSet& files,
             std::filesystem::path& staged, std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavora::cli
