/*
 * Draws a run's preview inside the program itself: the painter owns one offscreen QGuiApplication
 * for its whole life, and staging renders the record and passes the image to StagePng.
 */
#include <QGuiApplication>

#include "cli/previewpicture.h"
#include "preview/fieldpreview.h"

namespace tavora::cli {

struct PreviewPainter::State {
  std::unique_ptr<QGuiApplication> app = MakeOffscreenGuiApplication();
};

bool PreviewAvailable() { return true; }

PreviewPainter::PreviewPainter() : state_(std::make_unique<State>()) {}
PreviewPainter::~PreviewPainter() = default;

std::filesystem::path PreviewPainter::FilePath(const FieldRunInputs& in, const std::filesystem::path& folder) const {
  return RunFilePath(in.fileNameText, "png", folder);
}

bool PreviewPainter::Stage(const FieldRunRecord& record, const std::filesystem::path& workingDirectory,
                           FileSet& files, std::filesystem::path& staged, std::string& error) {
  // Set before the rendering, so the caller has the path even when StagePng returns false.
  staged = PreviewFilePath(record, workingDirectory);
  return StagePng(RenderFieldPreview(record), staged, files, error);
}

}  // namespace tavora::cli
