#include "common/runlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/atomicfile.h"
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

TEST(StaleTemporariesTest, OnlyTheTemporariesOfDeadWritersAreRemoved) {
  TempDir dir;
  const fs::path target = dir.path() / "a.ex";
  // Names that only resemble a temporary of a.ex, and a fifo and a link that match it.
  std::string error;
  for (const char* name : {"a.ex", ".a.ex.bak", ".a.ex.abcdefg", ".a.ex.abc-ef", ".b.ex.abcdef", "victim"}) {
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

  const int status = StatusOfChild([&] {
    AtomicFile killed(target);
    if (killed.Open() && killed.Write("half")) ::raise(SIGKILL);  // no destructor runs
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  AtomicFile live(target);
  ASSERT_TRUE(live.Open() && live.Write("whole")) << live.Error();
  ASSERT_EQ(temporaries(), 2u);

  const fs::path targets[] = {target};
  EXPECT_EQ(RemoveStaleTemporaries(targets), 1u);
  EXPECT_EQ(temporaries(), 1u) << "the live writer's temporary stays";
  ASSERT_TRUE(live.Commit()) << live.Error();
  EXPECT_EQ(ReadFile(target), "whole");
  EXPECT_EQ(Names(dir.path()), others);
  EXPECT_EQ(ReadFile(dir.path() / "victim"), "keep");
}

// Every target's temporaries go, several targets sharing a folder or not.
TEST(StaleTemporariesTest, TheTemporariesOfEveryTargetAreRemoved) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const fs::path targets[] = {dir.path() / "a.ex", dir.path() / "a.ey", dir.path() / "sub" / "a.hx"};
  for (const fs::path& target : targets) {
    const int status = StatusOfChild([&] {
      AtomicFile killed(target);
      if (killed.Open() && killed.Write("half")) ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  EXPECT_EQ(RemoveStaleTemporaries(targets), 3u);
  EXPECT_THAT(Names(dir.path()), ElementsAre("sub"));
  EXPECT_THAT(Names(dir.path() / "sub"), ElementsAre());
}

}  // namespace
}  // namespace tavora
