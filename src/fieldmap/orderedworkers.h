#pragma once
// A small pool of helper threads for work that is done in parallel but handed on in order:
// the numbered tasks of a job run on the helpers and on the calling thread, and the calling
// thread receives each finished task in the order of its number. The field maps use it to
// compute and format blocks of grid columns on every core while one thread writes the file
// and reports the progress.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavora::fieldmap {

class OrderedWorkers {
 public:
  // threads counts the calling thread: threads - 1 helpers are started (none for 0 or 1).
  explicit OrderedWorkers(unsigned threads);
  ~OrderedWorkers();
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // A task: its number k and the slot k % window, which names the buffer it may fill.
  using Task = std::function<void(std::size_t k, std::size_t slot)>;
  // Receives task k, on the calling thread; returning false stops the job.
  using Finish = std::function<bool(std::size_t k, std::size_t slot)>;

  // Runs work(k) for k = 0 .. count - 1, never more than `window` tasks ahead of the oldest
  // one not yet finished, so that a slot is free again before a task reuses it, and calls
  // finish(k) for k = 0, 1, ... in order as each is done. When finish returns false no
  // further task starts; the call returns false once the running ones have ended.
  bool Run(std::size_t count, std::size_t window, const Task& work, const Finish& finish);

 private:
  void HelperLoop();
  bool Claimable() const;  // under mutex_

  std::mutex mutex_;
  std::condition_variable workReady_;  // helpers wait for a claimable task
  std::condition_variable taskDone_;   // the calling thread waits for the next task in order
  const Task* work_ = nullptr;
  std::size_t count_ = 0;
  std::size_t window_ = 1;
  std::size_t next_ = 0;      // next task to claim
  std::size_t finished_ = 0;  // tasks handed to finish
  std::size_t running_ = 0;   // tasks claimed and not yet done
  std::vector<char> done_;    // per slot: its task is done and not yet finished
  bool stop_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace tavora::fieldmap
