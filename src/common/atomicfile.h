#pragma once
// A file written whole or not at all. The content goes to a temporary file in the
// target's folder, which replaces the target only once it is complete, so a failure while
// writing (disk full, no permission) leaves no truncated file and keeps an older file of
// the same name intact.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavora {

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();  // removes the temporary file unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Each returns false on failure and leaves a message naming the file in Error().
  // A target that exists and is read-only counts as a failure of Open.
  bool Open();
  bool Write(std::string_view data);
  bool Commit();

  const std::string& Error() const { return error_; }
  const std::filesystem::path& Target() const { return target_; }

 private:
  bool Fail(const char* what, int err);

  std::filesystem::path target_;
  std::string tempPath_;
  int fd_ = -1;
  bool committed_ = false;
  unsigned mode_ = 0;
  std::string error_;
};

// Writes the whole content to path through an AtomicFile; on failure returns false and
// sets error to a message naming the file.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, std::string& error);

}  // namespace tavora
