#include "common/tempregistry.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tavora {
namespace {

// A fixed table, because the signal handler may neither allocate nor take a lock: it reads
// a slot only while its state is Ready, and a slot's path is written before it becomes Ready
// and left alone until it is Free again.
enum SlotState : int { Free, Filling, Ready };

struct Slot {
  std::atomic<int> state{Free};
  int lockFd;  // a lock file's descriptor, or -1 for a temporary
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");

// A run writes about a dozen files at once, under one lock, and `run` of many small files
// has one run a core under way.
constexpr int kSlots = 256;
// Constant-initialised: the table stays in zero pages that no start-up touches.
constinit Slot slots[kSlots];

// Whether path still names the file open as fd (fstat and lstat are async-signal-safe).
bool NamesOpenFile(const char* path, int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// The sets being renamed into place now, and whether a handler has begun: a sequentially
// consistent pair, so that a handler and a set's renames never both go ahead.
constinit std::atomic<int> publishing{0};
constinit std::atomic<bool> stopping{false};

void RemoveTemporariesAndExit(int signal) {
  stopping.store(true);
  // Renames take microseconds; a filesystem that hangs in one must not keep the process alive.
  for (int waited = 0; publishing.load() > 0 && waited < 10000; ++waited) {
    const struct timespec ms { 0, 1000000 };
    ::nanosleep(&ms, nullptr);
  }
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != Ready) continue;
    if (slot.lockFd < 0 || NamesOpenFile(slot.path, slot.lockFd)) ::unlink(slot.path);
  }
  ::_exit(128 + signal);
}

int Remember(const char* path, int lockFd) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = Free;
    if (slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire)) {
      slots[i].lockFd = lockFd;
      std::memcpy(slots[i].path, path, length + 1);
      slots[i].state.store(Ready, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

}  // namespace

int RememberTemporary(const char* path) { return Remember(path, -1); }

int RememberLockFile(const char* path, int fd) { return Remember(path, fd); }

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].state.store(Free, std::memory_order_release);
}

void PublishingStarts() {
  publishing.fetch_add(1);
  if (stopping.load()) {
    // The handler is removing the temporaries and ends the process: this set stays out.
    publishing.fetch_sub(1);
    for (;;) ::pause();
  }
}

void PublishingEnds() { publishing.fetch_sub(1); }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kStopSignals) sigaddset(&signals, signal);
  return signals;
}

void InstallTemporaryCleanupOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndExit;
  action.sa_mask = StopSignals();  // one handler at a time
  for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace tavora
