#pragma once
// A small pool of helper threads for work that is done in parallel but handed on in order:
// the numbered tasks of a job run on the helpers and on the calling thread, and the calling
// thread receives each finished task in the order of its number. The field maps use it to
// compute and format blocks of grid columns on every core while one thread writes the file
// and reports the progress.
//
// A task that throws stops the job: Run lets the running tasks end and rethrows the first
// exception on the calling thread, and the pool serves the next Run as before. The helpers
// never take SIGINT, SIGTERM or SIGHUP, so that the calling thread, which publishes the
// files, can keep these signals from interrupting it by blocking them on itself alone.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavora::fieldmap {

class OrderedWorkers {
 public:
  // threads counts the calling thread: up to threads - 1 helpers are started (none for 0 or
  // 1). When the system refuses a thread, the pool goes on with the helpers it got.
  explicit OrderedWorkers(unsigned threads);
  ~OrderedWorkers();
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // The threads a job runs on: the helpers that started and the calling thread.
  unsigned Threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // A task: its number k and the slot k % window, which names the buffer it may fill.
  using Task = std::function<void(std::size_t k, std::size_t slot)>;
  // Receives task k, on the calling thread; returning false stops the job.
  using Finish = std::function<bool(std::size_t k, std::size_t slot)>;

  // Runs work(k) for k = 0 .. count - 1, never more than `window` tasks ahead of the oldest
  // one not yet finished, so that a slot is free again before a task reuses it, and calls
  // finish(k) for k = 0, 1, ... in order as each is done. When finish returns false no
  // further task starts; the call returns false once the running ones have ended. When a
  // task or finish throws, no further task starts either, and the exception leaves Run once
  // the running tasks have ended: a task's first, unless finish threw.
  bool Run(std::size_t count, std::size_t window, const Task& work, const Finish& finish);

 private:
  void HelperLoop();
  bool Claimable() const;  // under mutex_
  // Claims task next_ and runs it with the lock released.
  void Execute(std::unique_lock<std::mutex>& lock);
  // Waits for the running tasks and returns the exception a task threw, if any.
  std::exception_ptr EndRun(std::unique_lock<std::mutex>& lock);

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
  std::exception_ptr error_;  // the first exception a task threw
  bool stop_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace tavora::fieldmap
