#include "fieldmap/orderedworkers.h"

#include <signal.h>

#include <cassert>
#include <new>
#include <system_error>
#include <utility>

#include "common/tempregistry.h"

namespace tavora::fieldmap {

OrderedWorkers::OrderedWorkers(unsigned threads) {
  // Reserved first: once a helper runs, nothing but a refused thread may interrupt the
  // loop below, or a joinable std::thread would be destroyed.
  helpers_.reserve(threads > 1 ? threads - 1 : 0);
  // The helpers inherit the mask they start with, so SIGINT, SIGTERM and SIGHUP can only
  // reach the calling thread (the command-line tool's handler removes its temporary files,
  // and the main thread blocks these signals while it publishes one).
  const sigset_t blocked = StopSignals();
  sigset_t callers;
  pthread_sigmask(SIG_BLOCK, &blocked, &callers);
  try {
    for (unsigned t = 1; t < threads; ++t) helpers_.emplace_back([this] { HelperLoop(); });
  } catch (const std::system_error&) {
    // The system refuses another thread (EAGAIN under a thread or memory limit): the jobs
    // run on the helpers that did start, or on the calling thread alone.
  } catch (const std::bad_alloc&) {
    // The same shortage, met while allocating the thread's start state.
  }
  pthread_sigmask(SIG_SETMASK, &callers, nullptr);
}

OrderedWorkers::~OrderedWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  workReady_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

bool OrderedWorkers::Claimable() const { return work_ != nullptr && next_ < count_ && next_ < finished_ + window_; }

void OrderedWorkers::Execute(std::unique_lock<std::mutex>& lock) {
  const std::size_t k = next_++;
  const std::size_t slot = k % window_;
  const Task& work = *work_;
  ++running_;
  lock.unlock();
  std::exception_ptr error;
  try {
    work(k, slot);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  --running_;
  if (!error) {
    done_[slot] = 1;
    return;
  }
  // The job is lost: nothing further is claimed, and Run hands the first exception on.
  count_ = next_;
  if (!error_) error_ = std::move(error);
}

std::exception_ptr OrderedWorkers::EndRun(std::unique_lock<std::mutex>& lock) {
  // Tasks still running write into the caller's buffers: wait for them before returning.
  taskDone_.wait(lock, [this] { return running_ == 0; });
  work_ = nullptr;
  return std::exchange(error_, nullptr);
}

void OrderedWorkers::HelperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return stop_ || Claimable(); });
    if (stop_) return;
    Execute(lock);
    taskDone_.notify_one();
  }
}

bool OrderedWorkers::Run(std::size_t count, std::size_t window, const Task& work, const Finish& finish) {
  assert(window >= 1);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.assign(window, 0);  // first: should it throw, no helper may see the job
  work_ = &work;
  count_ = count;
  window_ = window;
  next_ = 0;
  finished_ = 0;
  lock.unlock();
  workReady_.notify_all();

  bool complete = true;
  lock.lock();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t slot = k % window;
    // While the task it waits for is not done, the calling thread runs the next task
    // that is free (always, without helpers), so that it computes too and two threads do
    // twice the work of one; the window is wide enough that the helpers rarely fill it
    // while it is away.
    while (!error_ && done_[slot] == 0) {
      if (Claimable()) {
        Execute(lock);
      } else {
        taskDone_.wait(lock);
      }
    }
    if (error_) break;
    done_[slot] = 0;
    lock.unlock();
    bool goOn = false;
    try {
      goOn = finish(k, slot);
    } catch (...) {
      // The running tasks fill the caller's buffers: let them end before the caller's
      // stack unwinds. The exception of finish is the one the caller gets.
      lock.lock();
      count_ = next_;
      EndRun(lock);
      throw;
    }
    lock.lock();
    ++finished_;
    if (!goOn) {
      complete = false;
      count_ = next_;  // nothing further is claimed
      break;
    }
    workReady_.notify_one();  // one more slot is free
  }
  if (std::exception_ptr error = EndRun(lock)) std::rethrow_exception(error);
  return complete;
}

}  // namespace tavora::fieldmap
