#pragma once
// Keeping concurrent runs apart, and clearing up after runs that were killed.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavora {

// An advisory lock on a run's output name in its folder, held for the run's whole
// duration, so that two runs that write the same names (two processes of a sweep, the
// window and the tool) never interleave their files. The lock is flock() on a hidden lock
// file ".<name>.lock" in the folder, created by the run that takes the lock and removed by
// it when it lets go, so that a folder holds only results once its runs have ended. The
// holder unlinks the file while it still holds the lock; a run that was waiting on that
// file then gets a lock on a file that no longer has the name, while a newer run may have
// created and locked a fresh one. So a lock counts only when, once flock() succeeds, the
// name still names the very file locked; otherwise the run opens the name again and waits
// anew. A stop signal removes the file with the temporaries (tempregistry.h); one that a
// SIGKILL left, the next run of the name locks and removes. A name too long for a lock
// file's name is shortened as the temporaries' names are (HiddenName).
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
  // Whether the held lock's file was there before this Acquire and still named the file
  // once locked: its last holder ended without letting go (SIGKILL, a crash, the power), so
  // it may have left temporaries of the name (RemoveStaleTemporaries). A run that ends, or
  // is stopped by a signal, removes its lock file with its temporaries, so a lock made
  // fresh says that no run of the name left any, and the folder need not be read.
  bool Inherited() const { return inherited_; }
  // Removes the lock file (if its name still names the locked file) and then drops the lock.
  void Release();

 private:
  int fd_ = -1;
  std::string path_;  // of the lock file, while held
  int slot_ = -1;     // in the table of files that a stop signal removes
  bool inherited_ = false;
};

// Removes the temporaries that killed writers left for any file of a run: runFiles is the
// path that every file of the run begins with, the field files' path without the component
// ("out/ote11." for out/ote11.ex, RunFilePath with no extension). Every name a run writes is
// that and an ending (the field files of TE and TM, the exports, the picture, the rotating
// mode's files, the parameter file, and whatever a run writes in future), so one rule covers
// them all, without a list of endings that a new writer could forget: a temporary is removed
// when its name is that of a temporary of such a file (IsTemporaryOfFileStartingWith), it is
// a regular file, and no live writer holds it locked. A temporary of a run of another name
// that begins alike ("ote11.co"), or of a long name whose temporaries keep the same cut
// beginning, is removed only when its writer is dead too, so the rule can be broad without
// harm. The folder is read once, which in a sweep's folder of thousands of files costs
// more than the run: a run calls it only when its lock was inherited (RunLock::Inherited). An empty beginning (the
// folder alone) would take every temporary-like hidden file of the folder, so it removes nothing. Never follows a
// symbolic link. Returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& runFiles);

}  // namespace tavora
