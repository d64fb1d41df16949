#include "common/runlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/atomicfile.h"
#include "common/tempregistry.h"
#include "filetests.h"
#include "support/scratch.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Names;
using testing::ReadFile;
using testing::StatusOfChild;
using testing::TempDir;

// flock() locks belong to an open file, so two RunLocks of one process conflict just as two
// processes do.
TEST(RunLockTest, OnlyOneHolderAtATime) {
  TempDir dir;
  for (const std::string& name : {std::string("ote11"), std::string(NAME_MAX, 'r')}) {
    SCOPED_TRACE(name.size());
    std::string error;
    RunLock first;
    ASSERT_TRUE(first.Acquire(dir.path(), name, RunLock::Wait::No, error)) << error;
    RunLock second;
    EXPECT_FALSE(second.Acquire(dir.path(), name, RunLock::Wait::No, error));
    EXPECT_FALSE(second.Held());
    EXPECT_THAT(error, HasSubstr("Another run is writing " + name + " in " + dir.path().string() + "/"));

    RunLock moved = std::move(first);  // still held: moving must not release it
    EXPECT_FALSE(second.Acquire(dir.path(), name, RunLock::Wait::No, error));
    moved.Release();
    EXPECT_TRUE(second.Acquire(dir.path(), name, RunLock::Wait::No, error)) << error;
  }
  std::string error;
  RunLock other;
  EXPECT_TRUE(other.Acquire(dir.path(), "ote12", RunLock::Wait::No, error)) << "another name is free";
  EXPECT_FALSE(other.Acquire(dir.path() / "missing", "ote11", RunLock::Wait::Yes, error));
  EXPECT_THAT(error, HasSubstr("missing/.ote11.lock"));
}

// Lockers of one name on several threads, each taking and letting go of the lock again and
// again, waiting or not: never two at once, and once all are done no lock file is left. The
// holder removes the file while it holds the lock, so a locker that waited on that file must
// see it is gone and lock the name anew, or it would hold the lock beside the one who made
// a new file. flock() locks belong to an open file, so threads conflict as processes do.
TEST(RunLockTest, LockersTakeTurnsAndLeaveNoLockFile) {
  const struct {
    const char* what;
    RunLock::Wait wait;
  } cases[] = {{"waiting", RunLock::Wait::Yes}, {"not waiting", RunLock::Wait::No}};
  constexpr int kThreads = 4, kTurns = 400;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::atomic<int> holders{0}, overlaps{0}, failures{0};
    std::vector<std::thread> lockers;
    for (int t = 0; t < kThreads; ++t) {
      lockers.emplace_back([&] {
        for (int turn = 0; turn < kTurns;) {
          RunLock lock;
          std::string error;
          if (!lock.Acquire(dir.path(), "ote11", c.wait, error)) {
            if (error.find("Another run is writing ote11") == std::string::npos) ++failures;
            std::this_thread::yield();
            continue;
          }
          if (holders.fetch_add(1) != 0) ++overlaps;
          std::this_thread::yield();
          holders.fetch_sub(1);
          lock.Release();
          ++turn;
        }
      });
    }
    for (std::thread& t : lockers) t.join();
    EXPECT_EQ(overlaps.load(), 0) << "two lockers held ote11 at once";
    EXPECT_EQ(failures.load(), 0);
    EXPECT_THAT(Names(dir.path()), ElementsAre()) << "a lock file was left";
  }
}

// A lock file that someone removed while its run held it, and that a later run made again:
// the first run, letting go, must not remove the later run's file.
TEST(RunLockTest, LettingGoRemovesOnlyItsOwnLockFile) {
  TempDir dir;
  std::string error;
  RunLock first;
  ASSERT_TRUE(first.Acquire(dir.path(), "ote11", RunLock::Wait::No, error)) << error;
  EXPECT_THAT(Names(dir.path()), ElementsAre(".ote11.lock"));
  fs::remove(dir.path() / ".ote11.lock");
  RunLock second;
  ASSERT_TRUE(second.Acquire(dir.path(), "ote11", RunLock::Wait::No, error)) << error;
  first.Release();
  EXPECT_THAT(Names(dir.path()), ElementsAre(".ote11.lock")) << "the second run's lock file went";
  RunLock third;
  EXPECT_FALSE(third.Acquire(dir.path(), "ote11", RunLock::Wait::No, error)) << "the second run's lock was lost";
  second.Release();
  EXPECT_THAT(Names(dir.path()), ElementsAre());
}

// Only a lock file that its holder never let go of (killed) is inherited, which is what tells
// a run to look for that holder's temporaries: not a fresh one, not one a holder let go of,
// and not the file of a live holder that a waiting locker got once that holder let go.
TEST(RunLockTest, OnlyALockFileAKilledHolderLeftIsInherited) {
  TempDir dir;
  std::string error;
  RunLock lock;
  ASSERT_TRUE(lock.Acquire(dir.path(), "ote11", RunLock::Wait::No, error)) << error;
  EXPECT_FALSE(lock.Inherited()) << "made fresh";
  lock.Release();
  ASSERT_TRUE(lock.Acquire(dir.path(), "ote11", RunLock::Wait::No, error)) << error;
  EXPECT_FALSE(lock.Inherited()) << "the last holder let go";

  // A waiting locker finds the live holder's file, which is gone once it gets its lock.
  std::atomic<bool> waiterHolds{false};
  bool waiterInherited = true;
  std::thread waiter([&] {
    RunLock waiting;
    std::string e;
    if (waiting.Acquire(dir.path(), "ote11", RunLock::Wait::Yes, e)) waiterInherited = waiting.Inherited();
    waiterHolds = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the waiter is in flock()
  EXPECT_FALSE(waiterHolds);
  lock.Release();
  waiter.join();
  EXPECT_TRUE(waiterHolds);
  EXPECT_FALSE(waiterInherited) << "the holder it waited on let go";

  const int status = StatusOfChild([&] {
    RunLock killed;
    std::string e;
    if (!killed.Acquire(dir.path(), "ote11", RunLock::Wait::No, e)) ::_exit(1);
    ::raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_TRUE(lock.Acquire(dir.path(), "ote11", RunLock::Wait::No, error)) << error;
  EXPECT_TRUE(lock.Inherited()) << "the killed holder's lock file";
  RunLock moved = std::move(lock);
  EXPECT_TRUE(moved.Inherited());
  moved.Release();
  EXPECT_FALSE(moved.Inherited());
  EXPECT_THAT(Names(dir.path()), ElementsAre()) << "the inherited lock file is removed on letting go";
  ASSERT_TRUE(lock.Acquire(dir.path(), "ote11", RunLock::Wait::No, error)) << error;
  EXPECT_FALSE(lock.Inherited());
}

// A stop signal handled on one thread while another thread puts a set of files in place (a
// `run` of several files at once): the handler waits for the renames to end before it removes
// the temporaries and ends the process, so that no set is left half in place.
TEST(TempRegistryTest, AStopSignalWaitsForASetBeingPutInPlace) {
  TempDir dir;
  const fs::path temporary = dir.path() / ".a.ex.abcdef", renamed = dir.path() / "a.ex";
  const int status = StatusOfChild([&] {
    InstallTemporaryCleanupOnSignals();
    { std::ofstream(temporary) << "x"; }
    RememberTemporary(temporary.c_str());
    std::atomic<bool> started{false};
    const sigset_t signals = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // inherited: the signal comes to the caller
    std::thread publisher([&] {
      PublishingStarts();
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::ofstream(renamed) << "whole";  // the set's last rename
      PublishingEnds();
      for (;;) ::pause();
    });
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    while (!started) std::this_thread::yield();
    ::raise(SIGTERM);
    ::_exit(1);  // not reached: the handler ends the process
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_TRUE(fs::exists(renamed)) << "the handler did not wait for the renames";
  EXPECT_FALSE(fs::exists(temporary)) << "the handler removed nothing";
}

// A NUL in a name would make the system create the lock file of the name cut there.
TEST(RunLockTest, ANameWithANulCreatesNothing) {
  TempDir dir;
  std::string error;
  RunLock lock;
  EXPECT_FALSE(lock.Acquire(dir.path(), std::string("ote11s\0x", 8), RunLock::Wait::No, error));
  EXPECT_THAT(error, HasSubstr("NUL"));
  EXPECT_THAT(Names(dir.path()), ElementsAre());
}

// A writer that is killed (no destructor runs) leaves its temporaries, one per target.
void LeaveTemporariesOfAKilledWriter(const std::vector<fs::path>& targets) {
  const int status = StatusOfChild([&] {
    std::vector<std::unique_ptr<AtomicFile>> files;
    for (const fs::path& target : targets) {
      files.push_back(std::make_unique<AtomicFile>(target));
      if (!files.back()->Open() || !files.back()->Write("half")) ::_exit(1);
    }
    ::raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(StaleTemporariesTest, OnlyTheTemporariesOfDeadWritersAreRemoved) {
  TempDir dir;
  const fs::path target = dir.path() / "a.ex";
  // Names that only resemble a temporary of a file of a., and a fifo and a link that match.
  std::string error;
  for (const char* name : {"a.ex", ".a.ex.bak", ".a.ex.abcdefg", ".a.ex.abc-ef", ".b.ex.abcdef", ".ab.ex.abcdef",
                           ".a.lock", "a.ex.abcdef", "victim"}) {
    ASSERT_TRUE(WriteFileAtomically(dir.path() / name, "keep", error)) << error;
  }
  ASSERT_EQ(::mkfifo((dir.path() / ".a.ex.fifo01").c_str(), 0600), 0);
  fs::create_symlink("victim", dir.path() / ".a.ex.link01");
  const auto others = Names(dir.path());
  // The names that the writers below added.
  const auto temporaries = [&] {
    std::vector<std::string> added;
    const auto now = Names(dir.path());
    std::set_difference(now.begin(), now.end(), others.begin(), others.end(), std::back_inserter(added));
    return added.size();
  };

  LeaveTemporariesOfAKilledWriter({target});
  AtomicFile live(target);
  ASSERT_TRUE(live.Open() && live.Write("whole")) << live.Error();
  ASSERT_EQ(temporaries(), 2u);

  EXPECT_EQ(RemoveStaleTemporaries(dir.path() / "a."), 1u);
  EXPECT_EQ(temporaries(), 1u) << "the live writer's temporary stays";
  ASSERT_TRUE(live.Commit()) << live.Error();
  EXPECT_EQ(ReadFile(target), "whole");
  EXPECT_EQ(Names(dir.path()), others);
  EXPECT_EQ(ReadFile(dir.path() / "victim"), "keep");
  EXPECT_EQ(RemoveStaleTemporaries(dir.path() / ""), 0u) << "no beginning: the folder's hidden files are not ours";
}

// A run of a name clears what any earlier run of that name was killed writing, whichever
// files that run wrote (TE or TM, exports, picture, rotating mode, parameter file, a file a
// later version adds), for short names and for names so long that their temporaries keep
// only a cut name and a hash. Temporaries of other names stay, and so does a live writer's.
TEST(StaleTemporariesTest, EveryFileOfTheNameIsCleared) {
  const char* endings[] = {"ex",     "ey",  "ez",    "hx",          "hy",        "hz",  "vti", "ex.npy",
                           "hz.npy", "png", "co.ex", "counter.vti", "co.hy.npy", "pfc", "json"};
  // Long stems: their longer names are hidden as cut names with a hash, the shorter whole;
  // the é's of the last lie across the byte where the cut falls.
  std::string accents = "r";
  while (accents.size() < 240) accents += "\xc3\xa9";
  const std::string stems[] = {"ote11.", std::string(239, 'r') + ".", accents + "."};
  for (const std::string& stem : stems) {
    SCOPED_TRACE(stem.size());
    TempDir dir;
    std::vector<fs::path> targets;
    for (const char* ending : endings) targets.push_back(dir.path() / (stem + ending));
    // Killed writers of other names: one that only begins like it, one of another mode, and
    // one that differs in its first byte alone (a cut name with a hash if it is long).
    const std::string base = stem.substr(0, stem.size() - 1);
    LeaveTemporariesOfAKilledWriter(
        {dir.path() / (base + "x.ex"), dir.path() / "ote12.ex", dir.path() / ("X" + stem.substr(1) + "counter.vti")});
    const auto others = Names(dir.path());
    ASSERT_EQ(others.size(), 3u);
    LeaveTemporariesOfAKilledWriter(targets);
    const auto names = Names(dir.path());
    const bool cut =
        std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.find('~') != n.npos; });
    EXPECT_EQ(cut, stem.size() > 200) << "the long stems' longer names are cut, or the hash form is not tested";
    AtomicFile live(dir.path() / (stem + "hz"));
    ASSERT_TRUE(live.Open()) << live.Error();
    ASSERT_EQ(Names(dir.path()).size(), others.size() + std::size(endings) + 1);

    EXPECT_EQ(RemoveStaleTemporaries(dir.path() / stem), std::size(endings));
    ASSERT_TRUE(live.Commit()) << live.Error();
    auto want = others;
    want.push_back(stem + "hz");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(dir.path()), want);
  }
}

}  // namespace
}  // namespace tavora
