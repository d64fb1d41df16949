#include "common/atonce.h"

#include <pthread.h>
#include <signal.h>

#include "common/tempregistry.h"

namespace tavora {
namespace {

// The stop signals held off on this thread while it lives, so that the threads it starts
// meanwhile inherit them blocked.
class StopSignalsHeldOff {
 public:
  StopSignalsHeldOff() {
    const sigset_t signals = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  }
  ~StopSignalsHeldOff() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsHeldOff(const StopSignalsHeldOff&) = delete;
  StopSignalsHeldOff& operator=(const StopSignalsHeldOff&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::future<bool> StartApart(std::function<bool()> task) {
  const StopSignalsHeldOff heldOff;
  // A deferred task, where no thread could be had, runs at its get().
  return std::async(std::launch::async | std::launch::deferred, std::move(task));
}

std::vector<bool> AllAtOnce(std::size_t count, const std::function<bool(std::size_t)>& task) {
  std::vector<std::future<bool>> others;
  for (std::size_t k = 1; k < count; ++k) others.push_back(StartApart([&task, k] { return task(k); }));
  std::vector<bool> results;
  if (count > 0) results.push_back(task(0));
  for (std::future<bool>& other : others) results.push_back(other.get());
  return results;
}

}  // namespace tavora
