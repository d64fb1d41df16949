#include "common/atomicfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/tempregistry.h"
#include "filetests.h"
#include "support/scratch.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::Names;
using testing::ReadFile;
using testing::StatusOfChild;
using testing::TempDir;

unsigned ModeOf(const fs::path& p) {
  struct stat s {};
  ::lstat(p.c_str(), &s);
  return s.st_mode & 07777u;
}

// What the process still holds open of the files once in dir that have no name any more.
std::vector<std::string> NamelessFilesHeldOpen(const fs::path& dir) {
  std::vector<std::string> held;
  std::error_code ec;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.starts_with(dir.string()) && target.ends_with(" (deleted)")) held.push_back(target);
  }
  return held;
}

unsigned DefaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

TEST(AtomicFileTest, WritesAndReplacesWholeFiles) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "a.txt", "first", error)) << error;
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "a.txt", "second", error)) << error;
  EXPECT_EQ(ReadFile(dir.path() / "a.txt"), "second");
  EXPECT_THAT(Names(dir.path()), ElementsAre("a.txt")) << "no temporary file is left";
}

TEST(AtomicFileTest, AnAbandonedWriteKeepsTheOldFile) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "a.txt", "old", error));
  {
    AtomicFile file(dir.path() / "a.txt");
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("new but never committed"));
  }
  EXPECT_EQ(ReadFile(dir.path() / "a.txt"), "old");
  EXPECT_THAT(Names(dir.path()), ElementsAre("a.txt"));
}

TEST(AtomicFileTest, FailuresNameTheFileAndChangeNothing) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir.path() / "missing" / "a.txt", "x", error));
  EXPECT_NE(error.find("missing/a.txt"), std::string::npos) << error;

  ASSERT_TRUE(WriteFileAtomically(dir.path() / "ro.txt", "keep", error));
  fs::permissions(dir.path() / "ro.txt", fs::perms::owner_read);
  EXPECT_FALSE(WriteFileAtomically(dir.path() / "ro.txt", "lost", error));
  EXPECT_NE(error.find("ro.txt"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir.path() / "ro.txt"), "keep");

  EXPECT_FALSE(WriteFileAtomically(fs::path(), "x", error));

  // The system takes a name to end at a NUL: cut there, this one would still fit mkstemp's
  // pattern and publish a file "XXXXXX".
  const auto before = Names(dir.path());
  EXPECT_FALSE(WriteFileAtomically(dir.path() / std::string("XXXXXX\0.pfc", 11), "x", error));
  EXPECT_NE(error.find("Invalid argument"), std::string::npos) << error;
  EXPECT_EQ(Names(dir.path()), before);
}

// A file put together from parts written at once at their offsets, the last first, with
// more room set aside beforehand than they fill: the file is the parts and nothing more.
TEST(AtomicFileTest, PartsWrittenAtTheirOffsetsMakeTheWholeFile) {
  TempDir dir;
  AtomicFile file(dir.path() / "a.bin");
  ASSERT_TRUE(file.Open());
  file.Reserve(std::uint64_t{1} << 20);
  const std::string parts[] = {"head,", std::string(100000, 'x'), ",tail"};
  std::vector<std::thread> writers;
  for (std::size_t k = 3; k-- > 0;) {
    std::uint64_t offset = 0;
    for (std::size_t before = 0; before < k; ++before) offset += parts[before].size();
    writers.emplace_back([&file, &parts, k, offset] { EXPECT_TRUE(file.WriteAt(offset, parts[k])); });
  }
  for (std::thread& t : writers) t.join();
  ASSERT_TRUE(file.Commit()) << file.Error();
  EXPECT_EQ(ReadFile(dir.path() / "a.bin"), parts[0] + parts[1] + parts[2]);
  EXPECT_FALSE(file.WriteAt(0, "late"));
  EXPECT_NE(file.Error().find("a.bin"), std::string::npos) << file.Error();
}

TEST(AtomicFileTest, AReplacedFileKeepsItsPermissionsButNoSpecialBits) {
  const struct {
    unsigned before, after;
  } cases[] = {{0640, 0640}, {0755, 0755}, {04755, 0755}, {02750, 0750}, {01777, 0777}};
  TempDir dir;
  std::string error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const fs::path path = dir.path() / "a.txt";
    ASSERT_TRUE(WriteFileAtomically(path, "old", error)) << error;
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new", error)) << error;
    EXPECT_EQ(ModeOf(path), c.after);
  }
}

TEST(AtomicFileTest, ASymbolicLinkIsReplacedWithoutTouchingWhatItPointsTo) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "secret", "secret", error));
  ASSERT_EQ(::chmod((dir.path() / "secret").c_str(), 0600), 0);
  fs::create_symlink("secret", dir.path() / "a.txt");

  ASSERT_TRUE(WriteFileAtomically(dir.path() / "a.txt", "new", error)) << error;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "a.txt")));
  EXPECT_EQ(ModeOf(dir.path() / "a.txt"), DefaultMode());
  EXPECT_EQ(ReadFile(dir.path() / "a.txt"), "new");
  EXPECT_EQ(ReadFile(dir.path() / "secret"), "secret");
  EXPECT_EQ(ModeOf(dir.path() / "secret"), 0600u);
}

TEST(AtomicFileTest, NamesUpToTheLongestLegalOneWork) {
  std::string accents = "a";
  while (accents.size() < NAME_MAX) accents += "\xc3\xa9";  // é: two bytes each, 255 in all
  const std::string names[] = {std::string(NAME_MAX - 8, 'a'), std::string(NAME_MAX - 7, 'a'),
                               std::string(NAME_MAX, 'a'), accents};
  TempDir dir;
  std::string error;
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    ASSERT_TRUE(WriteFileAtomically(dir.path() / name, name, error)) << error;
    EXPECT_EQ(ReadFile(dir.path() / name), name);
    const std::string prefix = TemporaryPrefix(dir.path() / name);
    EXPECT_LE(prefix.size() + 6, std::size_t{NAME_MAX});
    // A cut inside the two bytes of an é would end the cut name with its first byte.
    const std::size_t mark = prefix.find('~');
    if (mark != std::string::npos) {
      EXPECT_LT(static_cast<unsigned char>(prefix[mark - 1]), 0xc0u);
    }
    fs::remove(dir.path() / name);
  }
  EXPECT_EQ(TemporaryPrefix(names[0]), "." + names[0] + ".") << "a name that fits is kept whole";
  EXPECT_NE(TemporaryPrefix(names[2]), TemporaryPrefix(std::string(NAME_MAX - 1, 'a') + "b"));
  EXPECT_EQ(TemporaryPrefix(dir.path() / "ote11.ex"), ".ote11.ex.");
}

// The test that tells a run's temporaries is the inverse of the names they are given: for
// every file whose name begins with a stem, short or long enough that its temporary keeps only
// a cut name and a hash (an é across the cut too), the temporary is known by the stem, and by
// no stem that the file's name does not begin with.
TEST(TemporaryNameTest, ATemporaryIsKnownByTheBeginningOfItsFilesName) {
  std::string accents = "r";
  while (accents.size() < 240) accents += "\xc3\xa9";
  const std::string stems[] = {"o.",
                               "ote11.",
                               std::string(229, 'r') + ".",
                               std::string(230, 'r') + ".",
                               std::string(239, 'r') + ".",
                               accents + ".",
                               std::string(252, 'r') + "."};
  const std::string endings[] = {"ex", "vti", "ex.npy", "counter.vti", "a"};
  for (const std::string& stem : stems) {
    for (const std::string& ending : endings) {
      const std::string name = stem + ending;
      if (name.size() > NAME_MAX) continue;
      SCOPED_TRACE(std::to_string(stem.size()) + " " + ending);
      const std::string temporary = TemporaryPrefix(name) + "aZ09bY";
      EXPECT_TRUE(IsTemporaryOfFileStartingWith(temporary, stem));
      EXPECT_TRUE(IsTemporaryOfFileStartingWith(temporary, stem.substr(0, stem.size() - 1)));
      EXPECT_FALSE(IsTemporaryOfFileStartingWith(temporary, "X" + stem.substr(1)));
      // A cut name keeps no more than its beginning: only a whole one can refuse a longer stem.
      if (TemporaryPrefix(name) == "." + name + ".") {
        EXPECT_FALSE(IsTemporaryOfFileStartingWith(temporary, name + "x")) << "a longer stem than the name";
      }
      // Not a temporary: its random part is missing, too short or not letters and digits.
      EXPECT_FALSE(IsTemporaryOfFileStartingWith(TemporaryPrefix(name), stem));
      EXPECT_FALSE(IsTemporaryOfFileStartingWith(TemporaryPrefix(name) + "aZ09b", stem));
      EXPECT_FALSE(IsTemporaryOfFileStartingWith(TemporaryPrefix(name) + "aZ-9bY", stem));
    }
  }
  EXPECT_FALSE(IsTemporaryOfFileStartingWith("ote11.ex.aZ09bY", "ote11.")) << "not hidden";
  EXPECT_FALSE(IsTemporaryOfFileStartingWith(".ote11.lock", "ote11."));
  EXPECT_FALSE(IsTemporaryOfFileStartingWith(".ote11x.ex.aZ09bY", "ote11."));
}

TEST(FileSetTest, TheFilesAppearTogetherOnlyWhenPublished) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "a.ex", "old a", error));
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "b.ey", "old b", error));
  FileSet set;
  for (const char* name : {"a.ex", "b.ey", "c.ez"}) {
    AtomicFile* file = set.Add(dir.path() / name, error);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_TRUE(file->Write(std::string("new ") + name[0]));
  }
  EXPECT_EQ(ReadFile(dir.path() / "a.ex"), "old a");
  EXPECT_EQ(ReadFile(dir.path() / "b.ey"), "old b");
  EXPECT_FALSE(fs::exists(dir.path() / "c.ez"));

  ASSERT_TRUE(set.PublishAll(error)) << error;
  EXPECT_EQ(ReadFile(dir.path() / "a.ex"), "new a");
  EXPECT_EQ(ReadFile(dir.path() / "b.ey"), "new b");
  EXPECT_EQ(ReadFile(dir.path() / "c.ez"), "new c");
  EXPECT_THAT(Names(dir.path()), ElementsAre("a.ex", "b.ey", "c.ez"));
}

// Large replaced files are held open across the renames and freed afterwards, on a thread
// of their own that WaitForReplacedFilesFreed waits for (a descriptor left open would keep
// their room on the disk for as long as the program runs); whatever is not a regular file
// in a target's place is replaced without being opened (a fifo would block the run).
TEST(FileSetTest, PublishingReplacesLargeFilesAndFifos) {
  TempDir dir;
  std::string error;
  const std::string large(std::size_t{17} << 20, 'x');
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "a.ex", large, error));
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "b.ey", large, error));
  ASSERT_EQ(::mkfifo((dir.path() / "c.ez").c_str(), 0600), 0);
  FileSet set;
  for (const char* name : {"a.ex", "b.ey", "c.ez"}) {
    AtomicFile* file = set.Add(dir.path() / name, error);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_TRUE(file->Write(std::string("new ") + name[0]));
  }
  ASSERT_TRUE(set.PublishAll(error)) << error;
  WaitForReplacedFilesFreed();
  EXPECT_THAT(NamelessFilesHeldOpen(dir.path()), ElementsAre()) << "the replaced files are freed";
  EXPECT_EQ(ReadFile(dir.path() / "a.ex"), "new a");
  EXPECT_EQ(ReadFile(dir.path() / "b.ey"), "new b");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "c.ez")));
  EXPECT_EQ(ReadFile(dir.path() / "c.ez"), "new c");
  EXPECT_THAT(Names(dir.path()), ElementsAre("a.ex", "b.ey", "c.ez"));
}

TEST(FileSetTest, AnUnpublishedSetLeavesTheOldFilesAndNoTemporaries) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "a.ex", "old a", error));
  {
    FileSet set;
    AtomicFile* a = set.Add(dir.path() / "a.ex", error);
    AtomicFile* b = set.Add(dir.path() / "b.ey", error);
    ASSERT_TRUE(a && b) << error;
    ASSERT_TRUE(a->Write("new a") && b->Write("new b"));
    ASSERT_TRUE(a->Finish()) << a->Error();  // complete, but never put in place
    EXPECT_EQ(set.Add(dir.path() / "missing" / "c.ez", error), nullptr);
    EXPECT_NE(error.find("missing/c.ez"), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFile(dir.path() / "a.ex"), "old a");
  EXPECT_THAT(Names(dir.path()), ElementsAre("a.ex"));
}

TEST(TemporaryCleanupTest, ASignalRemovesTheTemporariesAndEndsWithItsNumber) {
  TempDir dir;
  const int status = StatusOfChild([&] {
    InstallTemporaryCleanupOnSignals();
    std::string error;
    FileSet done;
    AtomicFile* published = done.Add(dir.path() / "a.ex", error);
    if (!published || !published->Write("a") || !done.PublishAll(error)) ::_exit(2);
    AtomicFile pending(dir.path() / "b.ey");
    if (!pending.Open() || !pending.Write("b")) ::_exit(3);
    // Delivered at once only if PublishAll gave back the signal mask it had found.
    ::raise(SIGTERM);
    ::_exit(4);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_THAT(Names(dir.path()), ElementsAre("a.ex"));
  EXPECT_EQ(ReadFile(dir.path() / "a.ex"), "a");
}

}  // namespace
}  // namespace tavora
