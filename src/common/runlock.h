#pragma once
// Keeping concurrent runs apart, and clearing up after runs that were killed.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tavora {

// An advisory lock on a run's output name in its folder, held for the run's whole
// duration, so that two runs that write the same names (two processes of a sweep, the
// window and the tool) never interleave their files. The lock is flock() on a hidden lock
// file ".<name>.lock" in the folder, created if missing and left in place: removing it
// would let a run that waits on the old file and one that creates a new file both go ahead.
// A name too long for that is shortened as the temporaries' names are (HiddenName).
class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { Release(); }
  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&& other) noexcept;

  enum class Wait { Yes, No };
  // name: the run's base name, e.g. "ote11" for the field files ote11.ex ... With Wait::No
  // and the lock held elsewhere: false, with an error that names the run and the folder.
  // Other failures (the lock file cannot be created): false, with an error naming the lock
  // file. Releases a lock this object held before.
  bool Acquire(const std::filesystem::path& folder, std::string_view name, Wait wait, std::string& error);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// Removes the temporaries that killed writers left for these targets: entries of each
// target's folder named TemporaryPrefix(target) and 6 more letters or digits, that are
// regular files and that no live writer holds locked. Never follows a symbolic link. Returns
// how many were removed.
std::size_t RemoveStaleTemporaries(std::span<const std::filesystem::path> targets);

}  // namespace tavora
