#include "common/atomicfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/tempregistry.h"

namespace tavora {

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  // Unlinked before the lock goes with the descriptor, so that no cleanup of stale
  // temporaries mistakes it for a dead writer's in between.
  if (!published_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
  if (fd_ >= 0) ::close(fd_);
  ForgetTemporary(slot_);
}

bool AtomicFile::Fail(const char* what, int err) {
  std::string error = "Cannot " + std::string(what) + " " + target_.string();
  if (err != 0) error += ": " + std::string(std::strerror(err));
  const std::lock_guard<std::mutex> lock(errorMutex_);
  error_ = std::move(error);
  return false;
}

bool AtomicFile::Open() {
  if (target_.empty() || target_.filename().empty()) return Fail("create", ENOENT);
  // The system would take the name to end at a NUL, and write a file of the shorter name.
  if (target_.native().find('\0') != std::string::npos) return Fail("create", EINVAL);
  // The file keeps the permissions of the one it replaces; a new one gets the usual
  // permissions under the process's umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_ = 0666u & ~static_cast<unsigned>(mask);
  struct stat existing {};
  // lstat, because a symbolic link is replaced by the new file itself: the permissions of
  // whatever it points to are not the new file's business.
  if (::lstat(target_.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return Fail("create", EISDIR);
    // A read-only file is not replaced, even by a user (root) whom the system would let.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target_.c_str(), W_OK) != 0) {
      return Fail("write", EACCES);
    }
    // Never setuid, setgid or sticky: rewriting a file must not hand its owner's rights to
    // new content.
    mode_ = existing.st_mode & 0777u;
  }
  const std::filesystem::path folder = target_.parent_path();
  const std::string pattern =
      (folder.empty() ? std::string() : folder.string() + "/") + TemporaryPrefix(target_) + "XXXXXX";
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string name = pattern;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Fail("create", errno);
    // Locked at once, to mark it as a live writer's. A cleanup of stale temporaries that
    // came upon it in the instant before holds the lock or has already unlinked it; a new
    // name avoids both. A filesystem without flock leaves it unlocked, which that cleanup
    // cannot lock either, so it is safe all the same.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat created {};
    if (taken || (::fstat(fd, &created) == 0 && created.st_nlink == 0)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    tempPath_ = std::move(name);
    slot_ = RememberTemporary(tempPath_.c_str());
    return true;
  }
  return Fail("create", EBUSY);
}

bool AtomicFile::Write(std::string_view data) {
  if (fd_ < 0 || finished_) return Fail("write", EBADF);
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

bool AtomicFile::WriteAt(std::uint64_t offset, std::string_view data) {
  if (fd_ < 0 || finished_) return Fail("write", EBADF);
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t written = ::pwrite(fd_, p, left, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno);
    }
    p += written;
    left -= static_cast<size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

void AtomicFile::Reserve(std::uint64_t bytes) {
  if (fd_ < 0 || finished_ || bytes == 0) return;
  // Writes no data: the room reads as zeros until written, and the file keeps its size.
  static_cast<void>(::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)));
}

bool AtomicFile::Finish() {
  if (finished_) return true;
  if (fd_ < 0) return Fail("write", EBADF);
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || ::fsync(fd_) != 0) return Fail("write", errno);
  // close() reports a write error that a network filesystem put off, so it is checked here,
  // before anything is renamed. The lock belongs to the open file, not to one descriptor:
  // a duplicate keeps it until Publish.
  const int holder = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (holder < 0) return Fail("write", errno);
  const int closed = ::close(fd_);
  fd_ = holder;
  if (closed != 0) return Fail("write", errno);
  finished_ = true;
  return true;
}

bool AtomicFile::Publish() {
  if (published_) return true;
  if (!Finish()) return false;
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return Fail("write", errno);
  published_ = true;
  ForgetTemporary(slot_);
  slot_ = -1;
  // Nothing was written through the duplicate, so its close has nothing to report.
  ::close(fd_);
  fd_ = -1;
  // The rename lives in the folder, which a crash could lose without this sync.
  const std::filesystem::path folder = target_.parent_path();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail("write", errno);
  const int synced = ::fsync(dir);
  const int err = errno;
  ::close(dir);
  // Some network and FUSE filesystems cannot sync a folder at all and say EINVAL; the
  // rename is then as durable as they make it.
  if (synced != 0 && err != EINVAL) return Fail("write", err);
  return true;
}

AtomicFile* FileSet::Add(std::filesystem::path target, std::string& error) {
  auto file = std::make_unique<AtomicFile>(std::move(target));
  if (!file->Open()) {
    error = file->Error();
    return nullptr;
  }
  files_.push_back(std::move(file));
  return files_.back().get();
}

namespace {

// A replaced file's memory or blocks are freed once its last name and its last open
// descriptor are gone. A rename over a large file would free it inside the rename, one
// file after the other on the publishing thread (about 90 ms for five files of 90 MB on
// tmpfs); held open across the renames, the replaced files are freed by their closes, side
// by side, on a thread of their own: the publisher goes on at once instead of waiting for
// the frees (about 220 ms for the five field files of a 4096 x 4096 grid on ext4, which
// the window would otherwise spend between the last file and its answer). Only regular
// files worth it are held, never opened when they are anything else (a fifo would block,
// a device could act on it).
class ReplacedFiles {
 public:
  static constexpr off_t kWorthHolding = off_t{16} << 20;

  void Hold(const std::filesystem::path& target) {
    struct stat before {};
    if (::lstat(target.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < kWorthHolding) return;
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;  // only a help: unreadable, the rename frees it
    struct stat held {};
    if (::fstat(fd, &held) != 0 || held.st_ino != before.st_ino || held.st_dev != before.st_dev) {
      ::close(fd);
      return;
    }
    fds_.push_back(fd);
  }

  ~ReplacedFiles() {
    if (fds_.empty()) return;
    Frees& frees = Frees::Of();
    frees.Started();
    try {
      std::thread([fds = fds_, &frees] {
        CloseSideBySide(fds);
        frees.Ended();
      }).detach();
      return;
    } catch (...) {
      // No memory or no thread to spare: freed here, as the publisher waits.
    }
    CloseSideBySide(fds_);
    frees.Ended();
  }

  // The frees under way in the process, for WaitForReplacedFilesFreed. Never destroyed: a
  // freeing thread may end after main has returned.
  class Frees {
   public:
    static Frees& Of() {
      static Frees* const frees = new Frees;
      return *frees;
    }
    void Started() {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++pending_;
    }
    void Ended() {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        --pending_;
      }
      ended_.notify_all();
    }
    void Wait() {
      std::unique_lock<std::mutex> lock(mutex_);
      ended_.wait(lock, [this] { return pending_ == 0; });
    }

   private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int pending_ = 0;
  };

 private:
  static void CloseSideBySide(const std::vector<int>& fds) noexcept {
    std::vector<std::thread> closers;
    for (std::size_t k = 1; k < fds.size(); ++k) {
      try {
        closers.emplace_back([fd = fds[k]] { ::close(fd); });
      } catch (...) {
        ::close(fds[k]);  // no thread to spare: freed here
      }
    }
    ::close(fds.front());
    for (std::thread& t : closers) t.join();
  }

  std::vector<int> fds_;
};

}  // namespace

bool FileSet::PublishAll(std::string& error) {
  for (const auto& file : files_) {
    if (!file->Finish()) {
      error = file->Error();
      return false;
    }
  }
  ReplacedFiles replaced;  // freed once the set is in place, without waiting for it
  for (const auto& file : files_) replaced.Hold(file->Target());
  // A signal that arrives during the renames waits for them to end; its handler then
  // finds no temporary of this set left to remove.
  const sigset_t signals = StopSignals();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &signals, &previous);
  // A handler running on another thread (several runs at once) waits for the renames too.
  PublishingStarts();
  bool published = true;
  for (const auto& file : files_) {
    if (!file->Publish()) {
      error = file->Error();
      published = false;
      break;
    }
  }
  PublishingEnds();
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return published;
}

void WaitForReplacedFilesFreed() { ReplacedFiles::Frees::Of().Wait(); }

void FileSet::Append(FileSet&& other) {
  for (auto& file : other.files_) files_.push_back(std::move(file));
  other.files_.clear();
}

std::vector<std::filesystem::path> FileSet::Targets() const {
  std::vector<std::filesystem::path> targets;
  for (const auto& file : files_) targets.push_back(file->Target());
  return targets;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, std::string& error) {
  AtomicFile file(path);
  if (file.Open() && file.Write(content) && file.Commit()) return true;
  error = file.Error();
  return false;
}

namespace {

constexpr std::size_t kMarkLength = 17;   // "~" and 16 hex digits, after a long name's beginning
constexpr std::size_t kRandomLength = 6;  // mkstemp's letters and digits

}  // namespace

std::string HiddenName(std::string_view name, std::string_view suffix, std::size_t room) {
  const std::size_t limit = NAME_MAX - room;
  if (1 + name.size() + suffix.size() <= limit) return "." + std::string(name) + std::string(suffix);
  std::size_t cut = limit - 1 - kMarkLength - suffix.size();
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) --cut;
  // FNV-1a: the same name must give the same mark in every process and every build.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char mark[kMarkLength + 1];
  std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
  return "." + std::string(name.substr(0, cut)) + mark + std::string(suffix);
}

std::string TemporaryPrefix(const std::filesystem::path& target) {
  return HiddenName(target.filename().string(), ".", kRandomLength);
}

bool IsTemporaryOfFileStartingWith(std::string_view entry, std::string_view stem) {
  // "." + hidden + "." + 6 letters or digits, hidden being the file's name or its cut form.
  if (entry.size() < 3 + kRandomLength || entry.front() != '.') return false;
  const std::size_t dot = entry.size() - kRandomLength - 1;
  if (entry[dot] != '.') return false;
  // ASCII whatever the locale: a byte of a UTF-8 name is never one of them.
  const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(dot) + 1, entry.end(), alnum)) return false;
  const std::string_view hidden = entry.substr(1, dot - 1);
  if (hidden.substr(0, stem.size()) == stem) return true;
  // A file's name longer than the stem's cut point is hidden in the cut form: its first
  // bytes up to that point (where the stem decides them), "~" and 16 hex digits.
  std::size_t cut = NAME_MAX - kRandomLength - 1 - kMarkLength - 1;
  // A shorter stem is kept whole by the cut form (its file's name goes on in ASCII past the
  // stem, so the cut does not back off into it): the test above.
  if (stem.size() <= cut) return false;
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0u) == 0x80u) --cut;
  if (hidden.size() != cut + kMarkLength || hidden.substr(0, cut) != stem.substr(0, cut) || hidden[cut] != '~') {
    return false;
  }
  return std::all_of(hidden.begin() + static_cast<std::ptrdiff_t>(cut) + 1, hidden.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace tavora
