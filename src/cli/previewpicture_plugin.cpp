// The preview through the plugin, loaded only when a preview is drawn: a run without one
// never maps Qt. The plugin is found relative to the tool's own binary (/proc/self/exe), never
// through a path that the input or the environment decides.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "cli/previewpicture.h"
#include "cli/previewplugin.h"
#include "common/atomicfile.h"

// The plugin's place relative to the folder of the tool's binary, fixed when the build is
// configured (src/cli/CMakeLists.txt): the install's bin/ to TAVORA_PLUGIN_DIR, e.g.
// "../lib/x86_64-linux-gnu/tavora/tavora-preview.so". The build tree lays the plugin out the
// same way beside its bin/, so the same path holds for a tool run where it was built.
#ifndef TAVORA_PREVIEW_PLUGIN_PATH
#error "TAVORA_PREVIEW_PLUGIN_PATH is set by src/cli/CMakeLists.txt"
#endif

namespace tavora::cli {
namespace {

constexpr const char* kPreviewPluginPath = TAVORA_PREVIEW_PLUGIN_PATH;

std::filesystem::path PluginPath() {
  char self[PATH_MAX];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return {};
  return (std::filesystem::path(std::string(self, static_cast<std::size_t>(size))).parent_path() / kPreviewPluginPath)
      .lexically_normal();
}

}  // namespace

struct PreviewPainter::State {
  void* library = nullptr;
  void* handle = nullptr;
  TavoraPreviewClose close = nullptr;
  TavoraPreviewPng png = nullptr;
  std::string error;  // why the plugin did not load

  State() {
    const std::filesystem::path path = PluginPath();
    library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      error = "the preview plugin " + path.string() + " did not load" + (why ? std::string(": ") + why : "");
      return;
    }
    const auto open = reinterpret_cast<TavoraPreviewOpen>(::dlsym(library, kPreviewOpenName));
    close = reinterpret_cast<TavoraPreviewClose>(::dlsym(library, kPreviewCloseName));
    png = reinterpret_cast<TavoraPreviewPng>(::dlsym(library, kPreviewPngName));
    if (open == nullptr || close == nullptr || png == nullptr) {
      error = "the preview plugin " + path.string() + " is not this tavora-calc's";
      png = nullptr;
      return;
    }
    handle = open();
  }
  ~State() {
    if (handle != nullptr) close(handle);
    // Left mapped: Qt's threads and exit handlers may still run from it.
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

bool PreviewAvailable() { return ::access(PluginPath().c_str(), R_OK) == 0; }

PreviewPainter::PreviewPainter() : state_(std::make_unique<State>()) {}
PreviewPainter::~PreviewPainter() = default;

std::filesystem::path PreviewPainter::FilePath(const FieldRunInputs& in, const std::filesystem::path& folder) const {
  return RunFilePath(in.fileNameText, "png", folder);
}

bool PreviewPainter::Stage(const FieldRunRecord& record, const std::filesystem::path& workingDirectory, FileSet& files,
                           std::filesystem::path& staged, std::string& error) {
  staged = RunFilePath(record.inputs.fileNameText, "png", workingDirectory);
  if (state_->png == nullptr) {
    error = state_->error;
    return false;
  }
  std::string bytes;
  if (!state_->png(state_->handle, &record, staged.c_str(), &bytes, &error)) return false;
  AtomicFile* file = files.Add(staged, error);
  if (file == nullptr) return false;
  if (file->Write(bytes) && file->Finish()) return true;
  error = file->Error();
  return false;
}

}  // namespace tavora::cli
