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

bool PreviewPainter::Write(const FieldRunRecord& record, const std::filesystem::path& workingDirectory,
                           std::filesystem::path& written, std::string& error) {
  written = PreviewFilePath(record, workingDirectory);
  return SavePng(RenderFieldPreview(record), written, error);
}

}  // namespace tavora::cli
