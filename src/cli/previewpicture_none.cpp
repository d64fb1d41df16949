// tavora-calc built without Qt: there is no preview, and --preview is refused before any
// calculation.
#include "cli/previewpicture.h"

namespace tavora::cli {

struct PreviewPainter::State {};

bool PreviewAvailable() { return false; }

PreviewPainter::PreviewPainter() = default;
PreviewPainter::~PreviewPainter() = default;

std::filesystem::path PreviewPainter::FilePath(const FieldRunInputs& in, const std::filesystem::path& folder) const {
  return RunFilePath(in.fileNameText, "png", folder);
}

bool PreviewPainter::Stage(const FieldRunRecord& /*record*/, const std::filesystem::path& /*workingDirectory*/,
                           FileSet& /*files*/, std::filesystem::path& /*staged*/, std::string& error) {
  error = "this tavora-calc was built without Qt 6 and draws no preview";
  return false;
}

}  // namespace tavora::cli
