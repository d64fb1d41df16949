#pragma once
// The preview picture for tavora-calc --preview, behind a Qt-free face: built with Qt's
// painting when the preview library is there, and refused otherwise.

#include <filesystem>
#include <memory>
#include <string>

#include "app/afterrun.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {
class FileSet;
}

namespace tavora::cli {

// Whether this tavora-calc was built with the preview (Qt 6 Gui was found).
bool PreviewAvailable();

// Draws previews of recorded runs, the picture a calculation publishes with its field files
// (ote11.png beside them). Holds what drawing text needs (an offscreen QGuiApplication) for as
// long as it lives; make one per command, and only when PreviewAvailable().
class PreviewPainter : public RunPicture {
 public:
  PreviewPainter();
  ~PreviewPainter() override;
  PreviewPainter(const PreviewPainter&) = delete;
  PreviewPainter& operator=(const PreviewPainter&) = delete;

  std::filesystem::path FilePath(const FieldRunInputs& in, const std::filesystem::path& folder) const override;
  // A PNG of the preview's 1200 x 800 pixels is below 4 MB even uncompressed.
  std::uint64_t Bytes() const override { return std::uint64_t{4} << 20; }
  // On failure returns false with a message naming the file.
  bool Stage(const FieldRunRecord& record, const std::filesystem::path& workingDirectory, FileSet& files,
             std::filesystem::path& staged, std::string& error) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavora::cli
