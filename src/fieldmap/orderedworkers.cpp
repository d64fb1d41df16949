#include "fieldmap/orderedworkers.h"

#include <cassert>

namespace tavora::fieldmap {

OrderedWorkers::OrderedWorkers(unsigned threads) {
  for (unsigned t = 1; t < threads; ++t) helpers_.emplace_back([this] { HelperLoop(); });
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

void OrderedWorkers::HelperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return stop_ || Claimable(); });
    if (stop_) return;
    const std::size_t k = next_++;
    ++running_;
    const Task& work = *work_;
    const std::size_t slot = k % window_;
    lock.unlock();
    work(k, slot);
    lock.lock();
    --running_;
    done_[slot] = 1;
    taskDone_.notify_one();
  }
}

bool OrderedWorkers::Run(std::size_t count, std::size_t window, const Task& work, const Finish& finish) {
  assert(window >= 1);
  std::unique_lock<std::mutex> lock(mutex_);
  work_ = &work;
  count_ = count;
  window_ = window;
  next_ = 0;
  finished_ = 0;
  done_.assign(window, 0);
  lock.unlock();
  workReady_.notify_all();

  bool complete = true;
  lock.lock();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t slot = k % window;
    // The calling thread runs the task it waits for when no helper has taken it (always,
    // without helpers). It takes no other: while it worked on a later task the helpers
    // could fill the window and stand idle until it came back to hand the next one on.
    while (done_[slot] == 0) {
      if (next_ == k) {
        ++next_;
        ++running_;
        lock.unlock();
        work(k, slot);
        lock.lock();
        --running_;
        done_[slot] = 1;
      } else {
        taskDone_.wait(lock);
      }
    }
    done_[slot] = 0;
    lock.unlock();
    bool goOn = false;
    try {
      goOn = finish(k, slot);
    } catch (...) {
      // The running tasks fill the caller's buffers: let them end before the caller's
      // stack unwinds.
      lock.lock();
      count_ = next_;
      taskDone_.wait(lock, [this] { return running_ == 0; });
      work_ = nullptr;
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
  // Tasks still running write into the caller's buffers: wait for them before returning.
  taskDone_.wait(lock, [this] { return running_ == 0; });
  work_ = nullptr;
  return complete;
}

}  // namespace tavora::fieldmap
