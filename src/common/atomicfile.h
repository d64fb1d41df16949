#pragma once
// A file written whole or not at all. The content goes to a temporary file in the
// target's folder, which replaces the target only once it is complete, so a failure while
// writing (disk full, no permission) leaves no truncated file and keeps an older file of
// the same name intact. The temporary holds an exclusive flock() for as long as its writer
// has it open, which tells a live writer's temporary from one a killed process left.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();  // removes the temporary file unless Publish succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Each returns false on failure and leaves a message naming the file in Error().
  // A target that exists and is read-only, or is a folder, counts as a failure of Open.
  bool Open();
  bool Write(std::string_view data);
  // Writes data at this offset of the file, past its end or over what is there: the parts of
  // a file written at once from several threads, each its own range (not mixed with Write).
  bool WriteAt(std::uint64_t offset, std::string_view data);
  // Sets aside the room of the file's first `bytes` bytes without changing its size, so that
  // the writes that fill it find their memory or blocks ready. Only a help: where the
  // filesystem cannot (or has no room), the writes take their room themselves and fail as
  // they would have. Safe beside WriteAt on other threads.
  void Reserve(std::uint64_t bytes);
  // Makes the temporary complete and durable (permissions set, data on disk) without
  // putting it in place; the temporary stays open and locked until Publish.
  bool Finish();
  // Renames the finished temporary over the target (finishing it first if need be) and
  // syncs the folder: only then does the file count as written.
  bool Publish();
  bool Commit() { return Finish() && Publish(); }

  const std::string& Error() const { return error_; }
  const std::filesystem::path& Target() const { return target_; }

 private:
  bool Fail(const char* what, int err);

  std::filesystem::path target_;
  std::string tempPath_;
  int fd_ = -1;
  int slot_ = -1;  // in the table of temporaries that a signal removes
  bool finished_ = false;
  bool published_ = false;
  unsigned mode_ = 0;
  std::string error_;
  std::mutex errorMutex_;  // WriteAt may fail on several threads at once
};

// Files that appear together or not at all: each is written to a temporary in its target's
// folder, and PublishAll renames them into place in the order they were added, only once
// every one is finished. Destroying the set without PublishAll removes every temporary and
// leaves the targets as they were.
class FileSet {
 public:
  // Creates and opens the temporary of target; null with error naming the file on failure.
  // The AtomicFile stays owned by the set (stable address).
  AtomicFile* Add(std::filesystem::path target, std::string& error);
  // Finishes every file, then publishes each in order with SIGINT, SIGTERM and SIGHUP held
  // off, so that an interruption does not leave half of the set renamed. A failure before
  // the first rename publishes nothing; a failure of a later rename (rare: the folder was
  // checked by the first ones) leaves the files before it in place. Returns false with the
  // message. The large files it replaced are freed on a thread of their own
  // (WaitForReplacedFilesFreed).
  bool PublishAll(std::string& error);
  // Takes over other's files, to be published after this set's own.
  void Append(FileSet&& other);
  std::vector<std::filesystem::path> Targets() const;  // in order
  bool Empty() const { return files_.empty(); }
  void Discard() { files_.clear(); }  // removes every temporary now

 private:
  std::vector<std::unique_ptr<AtomicFile>> files_;
};

// The large files a PublishAll replaced are freed (their memory on tmpfs, their blocks on a
// disk) on a thread of their own, after it has returned. Waits until every such file of
// the process is freed, so that a look at the free space that follows sees the room they
// gave back.
void WaitForReplacedFilesFreed();

// Writes the whole content to path through an AtomicFile; on failure returns false and
// sets error to a message naming the file.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, std::string& error);

// "." + name + suffix: the hidden name of a file that belongs to name, in the same folder.
// When that plus room more bytes would exceed NAME_MAX, name is cut (never inside a UTF-8
// sequence) and followed by "~" and 16 hex digits of a hash of the whole name, so that long
// names that begin alike still get hidden names of their own.
std::string HiddenName(std::string_view name, std::string_view suffix, std::size_t room = 0);

// The folder-relative name of target's temporaries up to the 6 random characters that
// follow, e.g. ".ote11.ex." for out/ote11.ex.
std::string TemporaryPrefix(const std::filesystem::path& target);

// Whether entry, a name in a folder, is TemporaryPrefix of a file of that folder whose name
// begins with stem, followed by the 6 letters or digits of a temporary: ".ote11.ex.a1B2c3"
// and ".ote11.counter.vti.Zz09aa" for "ote11.". A name too long for a plain hidden name
// keeps only its beginning and a hash (HiddenName); such a temporary counts when what it
// keeps agrees with stem as far as both go, the hash being no way back to the rest.
bool IsTemporaryOfFileStartingWith(std::string_view entry, std::string_view stem);

}  // namespace tavora
