// The reader of whole input files: what it reads, and what it refuses without reading.
#include "common/readfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/scratch.h"

namespace tavora::testing {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReadsARegularFileAndRefusesTheRest) {
  TempDir dir;
  const std::string text(5000, 'x');
  std::ofstream(dir.path() / "five.txt", std::ios::binary) << text;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  struct Case {
    const char* name;
    std::size_t limit;
    const char* error;  // empty: read whole
  };
  const Case cases[] = {
      {"five.txt", 5000, ""},
      {"five.txt", 4999, "five.txt is too large for a test file (over 4999 bytes)"},
      {"fifo", 1 << 20, "fifo is not a regular file"},  // refused at once: no writer is waited for
      {"folder", 1 << 20, "folder is a folder, not a test file"},
      {"missing", 1 << 20, "Cannot open"},
  };
  for (const Case& c : cases) {
    std::string content;
    const std::optional<std::string> error = ReadWholeFile(dir.path() / c.name, c.limit, "a test file", content);
    if (*c.error == '\0') {
      EXPECT_FALSE(error) << *error;
      EXPECT_EQ(content, text);
    } else {
      ASSERT_TRUE(error) << c.name;
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
  }
}

}  // namespace
}  // namespace tavora::testing
