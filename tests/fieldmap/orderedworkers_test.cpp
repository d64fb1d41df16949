#include "fieldmap/orderedworkers.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavora::fieldmap {
namespace {

// A whole job on `workers`: every task runs once, and finish sees each in order with the
// value its task left in the slot.
bool CompletesJob(OrderedWorkers& workers) {
  constexpr std::size_t kCount = 40;
  constexpr std::size_t kWindow = 4;
  std::vector<std::size_t> slots(kWindow);
  std::vector<std::atomic<int>> runs(kCount);
  std::size_t finished = 0;
  bool inOrder = true;
  const bool complete = workers.Run(
      kCount, kWindow,
      [&](std::size_t k, std::size_t slot) {
        slots[slot] = k * k;
        ++runs[k];
      },
      [&](std::size_t k, std::size_t slot) {
        inOrder = inOrder && k == finished++ && slots[slot] == k * k;
        return true;
      });
  for (const std::atomic<int>& r : runs) inOrder = inOrder && r == 1;
  return complete && inOrder && finished == kCount;
}

TEST(OrderedWorkers, TaskExceptionReachesTheCaller) {
  constexpr std::size_t kCount = 12;
  constexpr std::size_t kWindow = 3;
  for (const unsigned threads : {1u, 2u, 4u}) {
    OrderedWorkers workers(threads);
    ASSERT_EQ(workers.Threads(), threads);
    for (const std::size_t failAt : {std::size_t{0}, kCount / 2, kCount - 1}) {
      for (const bool outOfMemory : {true, false}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, task " + std::to_string(failAt) +
                     (outOfMemory ? " throws bad_alloc" : " throws runtime_error"));
        std::vector<std::atomic<int>> runs(kCount);
        std::vector<std::size_t> finished;
        const auto work = [&](std::size_t k, std::size_t) {
          ++runs[k];
          if (k != failAt) return;
          if (outOfMemory) throw std::bad_alloc();
          throw std::runtime_error("task " + std::to_string(k));
        };
        const auto finish = [&](std::size_t k, std::size_t) {
          finished.push_back(k);
          return true;
        };
        try {
          workers.Run(kCount, kWindow, work, finish);
          ADD_FAILURE() << "Run returned";
        } catch (const std::bad_alloc&) {
          EXPECT_TRUE(outOfMemory);
        } catch (const std::runtime_error& e) {
          EXPECT_FALSE(outOfMemory);
          EXPECT_EQ(e.what(), "task " + std::to_string(failAt));
        }
        // Finished: tasks before the failing one, in order. The helpers may not have
        // reached all of them, but the calling thread alone goes strictly in order.
        ASSERT_LE(finished.size(), failAt);
        for (std::size_t i = 0; i < finished.size(); ++i) EXPECT_EQ(finished[i], i);
        for (std::size_t k = 0; k < kCount; ++k) EXPECT_LE(runs[k], 1) << k;
        if (threads == 1) {
          EXPECT_EQ(finished.size(), failAt);
          for (std::size_t k = 0; k < kCount; ++k) EXPECT_EQ(runs[k], k <= failAt ? 1 : 0) << k;
        }
        EXPECT_TRUE(CompletesJob(workers));
      }
    }
  }
}

// The tasks write into a buffer that the caller frees as soon as Run has thrown (the ASan
// build sees a late write). Tasks after the failing one are held until the exception is on
// its way, so that they are still running when it is thrown.
TEST(OrderedWorkers, RunEndsOnlyWhenEveryTaskHasEnded) {
  constexpr std::size_t kCount = 12;
  constexpr std::size_t kFailAt = 5;
  // Wide enough that the task after the failing one may start before any task is finished:
  // the calling thread may run the failing task itself, and then finishes nothing until it
  // ends, so a narrower window could leave the later task unclaimable and both waiting.
  constexpr std::size_t kWindow = kFailAt + 2;
  for (const bool inFinish : {false, true}) {
    SCOPED_TRACE(inFinish ? "finish throws" : "a task throws");
    // Four threads: whichever runs the failing task, a helper is left to start a later one.
    OrderedWorkers workers(4);
    auto buffer = std::make_unique<std::vector<std::size_t>>(kWindow);
    std::atomic<int> active{0};
    std::atomic<int> laterStarted{0};
    std::atomic<bool> thrown{false};
    const auto fail = [&] {
      laterStarted.wait(0);
      thrown = true;
      thrown.notify_all();
      throw std::runtime_error("failed");
    };
    // The calling thread may run a task too while it waits; one there must not wait for
    // the throw, which may be the calling thread's own to make in finish.
    const std::thread::id caller = std::this_thread::get_id();
    const auto work = [&](std::size_t k, std::size_t slot) {
      ++active;
      if (k > kFailAt) {
        ++laterStarted;
        laterStarted.notify_all();
        if (std::this_thread::get_id() != caller) thrown.wait(false);
        for (std::size_t i = 0; i < 1000; ++i) {
          (*buffer)[slot] = i;
          std::this_thread::yield();
        }
      }
      (*buffer)[slot] = k;
      --active;
      if (k == kFailAt && !inFinish) fail();
    };
    const auto finish = [&](std::size_t k, std::size_t) {
      if (k == kFailAt && inFinish) fail();
      return true;
    };
    EXPECT_THROW(workers.Run(kCount, kWindow, work, finish), std::runtime_error);
    EXPECT_EQ(active, 0);
    buffer.reset();
    EXPECT_TRUE(CompletesJob(workers));
  }
}

// In a child process: the address space is capped a little above what the process maps,
// with room for two helper stacks and a half, so that a helper or two start and the system
// refuses the next. The exit status tells what went wrong.
[[noreturn]] void JobUnderAddressSpaceLimit() {
  pthread_attr_t defaults;
  std::size_t stack = 0;
  if (pthread_getattr_default_np(&defaults) != 0 || pthread_attr_getstacksize(&defaults, &stack) != 0) _exit(2);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const auto mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{mapped + stack * 5 / 2, mapped + stack * 5 / 2};
  if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
  OrderedWorkers workers(8);
  std::fprintf(stderr, "%u threads\n", workers.Threads());
  if (workers.Threads() < 2 || workers.Threads() >= 8) _exit(3);
  if (!CompletesJob(workers)) _exit(4);
  _exit(0);  // the helpers that did start are joined on the way out of the scope above
}

TEST(OrderedWorkersDeathTest, GoesOnWithTheThreadsItGets) {
  // A fresh process: no thread stacks cached from the tests before, which would start
  // helpers without mapping anything.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(JobUnderAddressSpaceLimit(), testing::ExitedWithCode(0), "");
}

TEST(OrderedWorkers, OnlyTheCallingThreadTakesSignals) {
  for (const bool callerBlocksHup : {false, true}) {
    SCOPED_TRACE(callerBlocksHup ? "caller blocks SIGHUP" : "caller blocks nothing");
    sigset_t saved;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &saved), 0);
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ASSERT_EQ(pthread_sigmask(callerBlocksHup ? SIG_BLOCK : SIG_UNBLOCK, &hup, nullptr), 0);
    {
      OrderedWorkers workers(2);
      sigset_t caller;
      ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &caller), 0);
      EXPECT_EQ(sigismember(&caller, SIGINT), 0);
      EXPECT_EQ(sigismember(&caller, SIGTERM), 0);
      EXPECT_EQ(sigismember(&caller, SIGHUP), callerBlocksHup ? 1 : 0);

      // The task the calling thread runs waits until one has run on the helper: with a
      // window of two, the helper is free to take the other task.
      const std::thread::id callingThread = std::this_thread::get_id();
      sigset_t helper;
      std::atomic<bool> helperRan{false};
      workers.Run(
          2, 2,
          [&](std::size_t, std::size_t) {
            if (std::this_thread::get_id() == callingThread) {
              helperRan.wait(false);
              return;
            }
            pthread_sigmask(SIG_SETMASK, nullptr, &helper);
            helperRan = true;
            helperRan.notify_all();
          },
          [](std::size_t, std::size_t) { return true; });
      ASSERT_TRUE(helperRan);
      EXPECT_EQ(sigismember(&helper, SIGINT), 1);
      EXPECT_EQ(sigismember(&helper, SIGTERM), 1);
      EXPECT_EQ(sigismember(&helper, SIGHUP), 1);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
}

}  // namespace
}  // namespace tavora::fieldmap
