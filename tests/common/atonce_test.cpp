#include "common/atonce.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "common/tempregistry.h"

namespace tavora {
namespace {

bool Blocked(int signal) {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

// Every task runs once, task 0 on the calling thread and the others on their own threads
// with the stop signals blocked; the calling thread's mask is left as it was; the results
// come back in task order.
TEST(AllAtOnce, RunsEveryTaskOnceAndKeepsTheSignalsToTheCallingThread) {
  ASSERT_FALSE(Blocked(SIGINT));
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> runs[6] = {};
  std::atomic<int> otherThreads = 0, unblocked = 0;
  const std::vector<bool> results = AllAtOnce(6, [&](std::size_t k) {
    ++runs[k];
    if (std::this_thread::get_id() != caller) {
      ++otherThreads;
      for (int signal : {SIGINT, SIGTERM, SIGHUP}) unblocked += Blocked(signal) ? 0 : 1;
    } else {
      EXPECT_EQ(k, 0u) << "only the first task runs on the calling thread";
    }
    return k % 2 == 0;
  });
  EXPECT_EQ(results, (std::vector<bool>{true, false, true, false, true, false}));
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r, 1);
  EXPECT_EQ(otherThreads, 5);
  EXPECT_EQ(unblocked, 0);
  EXPECT_FALSE(Blocked(SIGINT));
  EXPECT_TRUE(AllAtOnce(0, [](std::size_t) { return false; }).empty());
}

}  // namespace
}  // namespace tavora
