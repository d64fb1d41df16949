#include "common/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavora {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavora-atomic-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, WritesAndReplacesWholeFiles) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir_ / "a.txt", "first", error)) << error;
  ASSERT_TRUE(WriteFileAtomically(dir_ / "a.txt", "second", error)) << error;
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file is left";
}

TEST_F(AtomicFileTest, AnAbandonedWriteKeepsTheOldFile) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir_ / "a.txt", "old", error));
  {
    AtomicFile file(dir_ / "a.txt");
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("new but never committed"));
  }
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, FailuresNameTheFileAndChangeNothing) {
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir_ / "missing" / "a.txt", "x", error));
  EXPECT_NE(error.find("missing/a.txt"), std::string::npos) << error;

  ASSERT_TRUE(WriteFileAtomically(dir_ / "ro.txt", "keep", error));
  fs::permissions(dir_ / "ro.txt", fs::perms::owner_read);
  EXPECT_FALSE(WriteFileAtomically(dir_ / "ro.txt", "lost", error));
  EXPECT_NE(error.find("ro.txt"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(dir_ / "ro.txt"), "keep");

  EXPECT_FALSE(WriteFileAtomically(fs::path(), "x", error));
}

}  // namespace
}  // namespace tavora
