#include "common/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/atomicfile.h"

namespace tavora {

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void RunLock::Release() {
  // Closing the only descriptor of the open file drops the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RunLock::Acquire(const std::filesystem::path& folder, std::string_view name, Wait wait, std::string& error) {
  Release();
  const std::filesystem::path path = folder / HiddenName(name, ".lock");
  // Read-only is enough for flock, and lets a run use a lock file that another user made.
  // O_NOFOLLOW: a link planted under the lock's name must not create a file elsewhere.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "Cannot create " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      std::string where = folder.empty() ? std::string("./") : folder.string();
      if (where.back() != '/') where += '/';
      error = "Another run is writing " + std::string(name) + " in " + where;
    } else {
      error = "Cannot lock " + path.string() + ": " + std::strerror(err);
    }
    return false;
  }
  fd_ = fd;
  return true;
}

namespace {

bool IsStaleTemporary(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  // mkstemp's six characters are letters and digits.
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Removes path if it is a regular file that nobody holds locked.
bool RemoveIfUnlocked(const std::filesystem::path& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  // O_NONBLOCK: opening a fifo that was swapped in after the lstat must not hang.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {};
  // Unlinked while locked, and only if the name still is the file that was locked: a
  // writer that creates a temporary checks, once it has its lock, that it is still linked.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino) {
    removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

std::size_t RemoveStaleTemporaries(std::span<const std::filesystem::path> targets) {
  // Each folder is read once for all of its targets: a sweep's folder may hold thousands of
  // files, and a run has five targets or more.
  std::map<std::filesystem::path, std::vector<std::string>> prefixes;
  for (const std::filesystem::path& target : targets) {
    prefixes[target.parent_path().empty() ? "." : target.parent_path()].push_back(TemporaryPrefix(target));
  }
  std::size_t removed = 0;
  for (const auto& [folder, ofFolder] : prefixes) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const bool stale = std::any_of(ofFolder.begin(), ofFolder.end(),
                                     [&](const std::string& prefix) { return IsStaleTemporary(name, prefix); });
      if (stale && RemoveIfUnlocked(it->path())) ++removed;
    }
  }
  return removed;
}

}  // namespace tavora
