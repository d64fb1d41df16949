#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavora {

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool AtomicFile::Fail(const char* what, int err) {
  error_ = "Cannot " + std::string(what) + " " + target_.string();
  if (err != 0) error_ += ": " + std::string(std::strerror(err));
  return false;
}

bool AtomicFile::Open() {
  if (target_.empty() || target_.filename().empty()) return Fail("create", ENOENT);
  // The file keeps the permissions of the one it replaces; a new one gets the usual
  // permissions under the process's umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_ = 0666u & ~static_cast<unsigned>(mask);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return Fail("create", EISDIR);
    // A read-only file is not replaced, even by a user (root) whom the system would let.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target_.c_str(), W_OK) != 0) {
      return Fail("write", EACCES);
    }
    mode_ = existing.st_mode & 07777u;
  }
  std::filesystem::path folder = target_.parent_path();
  std::string pattern = (folder.empty() ? std::string() : folder.string() + "/") + "." +
                        target_.filename().string() + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) return Fail("create", errno);
  tempPath_ = name.data();
  return true;
}

bool AtomicFile::Write(std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno);
    }
    p += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

bool AtomicFile::Commit() {
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return Fail("write", errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail("write", errno);
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return Fail("write", errno);
  committed_ = true;
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, std::string& error) {
  AtomicFile file(path);
  if (file.Open() && file.Write(content) && file.Commit()) return true;
  error = file.Error();
  return false;
}

}  // namespace tavora
