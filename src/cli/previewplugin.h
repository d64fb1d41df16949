#pragma once
// The face of the preview plugin (tavora-preview.so in the program's private library folder,
// TAVORA_PLUGIN_DIR, e.g. /usr/lib/x86_64-linux-gnu/tavora): Qt's painting lives there, so that tavora-calc loads Qt
// only for a run that draws a preview. Plain C entry points, looked up by name; the plugin is built with the tool, from
// the same sources, so the record crosses as it is.

#include <string>

namespace tavora {
struct FieldRunRecord;
}

extern "C" {

// What drawing needs (an offscreen QGuiApplication), for as long as the handle lives.
using TavoraPreviewOpen = void* (*)();
using TavoraPreviewClose = void (*)(void* handle);
// The preview of a complete record as PNG bytes in *png; false with the message in *error
// (which names path).
using TavoraPreviewPng = bool (*)(void* handle, const tavora::FieldRunRecord* record, const char* path,
                                  std::string* png, std::string* error);
}

namespace tavora::cli {

inline constexpr const char* kPreviewOpenName = "tavora_preview_open";
inline constexpr const char* kPreviewCloseName = "tavora_preview_close";
inline constexpr const char* kPreviewPngName = "tavora_preview_png";

}  // namespace tavora::cli
