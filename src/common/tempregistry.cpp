#include "common/tempregistry.h"

#include <limits.h>
#include <signal.h>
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
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");

constexpr int kSlots = 64;  // a run writes about a dozen files at once
// Constant-initialised: the table stays in zero pages that no start-up touches.
constinit Slot slots[kSlots];

void RemoveTemporariesAndExit(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == Ready) ::unlink(slot.path);
  }
  ::_exit(128 + signal);
}

}  // namespace

int RememberTemporary(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = Free;
    if (slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire)) {
      std::memcpy(slots[i].path, path, length + 1);
      slots[i].state.store(Ready, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].state.store(Free, std::memory_order_release);
}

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
