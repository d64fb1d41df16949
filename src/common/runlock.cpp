#include "common/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "common/atomicfile.h"
#include "common/tempregistry.h"

namespace tavora {

RunLock::RunLock(RunLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::exchange(other.path_, std::string())),
      slot_(std::exchange(other.slot_, -1)),
      inherited_(std::exchange(other.inherited_, false)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::exchange(other.path_, std::string());
    slot_ = std::exchange(other.slot_, -1);
    inherited_ = std::exchange(other.inherited_, false);
  }
  return *this;
}

namespace {

// Whether path still names the open file fd: not when the lock's holder unlinked it (and
// perhaps another run made a new one) between our open and our flock.
bool NamesOpenFile(const std::string& path, int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

void RunLock::Release() {
  if (fd_ < 0) return;
  // Unlinked while the lock is still held: a run that was waiting on this file gets its lock
  // only once the name is gone, sees that, and takes the name anew (Acquire). Only if the
  // name is still ours (someone may have removed it and a new run made another); a folder
  // where we may not remove it (another user's sticky one) keeps it, harmlessly.
  if (NamesOpenFile(path_, fd_)) ::unlink(path_.c_str());
  // Forgotten after the unlink, so that a stop signal in between still finds the file (and
  // then sees that its name is gone), and before the close, so that it never looks at a
  // descriptor that has been reused.
  ForgetTemporary(slot_);
  slot_ = -1;
  // Closing the only descriptor of the open file drops the lock.
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  inherited_ = false;
}

bool RunLock::Acquire(const std::filesystem::path& folder, std::string_view name, Wait wait, std::string& error) {
  Release();
  const std::string path = (folder / HiddenName(name, ".lock")).string();
  // The system would take the name to end at a NUL and create a file of that shorter name.
  if (path.find('\0') != std::string::npos) {
    error = "Cannot create the lock file of " + std::string(name.substr(0, name.find('\0'))) +
            "...: the name holds a NUL byte";
    return false;
  }
  for (;;) {
    // Read-only is enough for flock, and lets a run use a lock file that another user made.
    // Made here (O_EXCL) or found: a found file whose name still holds it once locked was
    // left by a holder that never let go. O_NOFOLLOW: a link planted under the lock's name
    // must not create or open a file elsewhere (O_EXCL never follows one either).
    bool made = true;
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      // Removed by its holder between the two opens: make it anew.
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) {
      error = "Cannot create " + path + ": " + std::strerror(errno);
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
        error = "Cannot lock " + path + ": " + std::strerror(err);
      }
      return false;
    }
    // The run before us removed the file we waited on (and a newer run may hold a fresh
    // one): this lock guards nothing, so take the name again.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || (::lstat(path.c_str(), &named) != 0 && errno != ENOENT)) {
      const int err = errno;
      ::close(fd);
      error = "Cannot lock " + path + ": " + std::strerror(err);
      return false;
    }
    // (named stays all zero when the name is gone.)
    if (named.st_nlink == 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    path_ = path;
    inherited_ = !made;
    // A stop signal removes the lock file with the temporaries; one that a SIGKILL leaves,
    // the next run of the name takes over and removes when it ends.
    slot_ = RememberLockFile(path_.c_str(), fd_);
    return true;
  }
}

namespace {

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

std::size_t RemoveStaleTemporaries(const std::filesystem::path& runFiles) {
  const std::string stem = runFiles.filename().string();
  if (stem.empty()) return 0;
  const std::filesystem::path folder = runFiles.parent_path().empty() ? "." : runFiles.parent_path();
  // One pass over the folder, which a sweep may fill with thousands of files.
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsTemporaryOfFileStartingWith(it->path().filename().string(), stem) && RemoveIfUnlocked(it->path())) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace tavora
