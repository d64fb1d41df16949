// The preview plugin: the picture drawn with Qt's painting and encoded as PNG in memory;
// tavora-calc stages the bytes with the run's other files.
#include "cli/previewplugin.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <memory>

#include "preview/fieldpreview.h"

namespace {

struct Handle {
  std::unique_ptr<QGuiApplication> app = tavora::MakeOffscreenGuiApplication();
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* tavora_preview_open() { return new Handle; }

__attribute__((visibility("default"))) void tavora_preview_close(void* handle) { delete static_cast<Handle*>(handle); }

__attribute__((visibility("default"))) bool tavora_preview_png(void* /*handle*/, const tavora::FieldRunRecord* record,
                                                               const char* path, std::string* png, std::string* error) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!tavora::RenderFieldPreview(*record).save(&buffer, "PNG")) {
    *error = std::string("Cannot encode the preview of ") + path + " as PNG";
    return false;
  }
  png->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

}  // extern "C"
