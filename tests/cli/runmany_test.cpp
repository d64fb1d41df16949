// `run` over many files with the default threads, which runs small grids several at once:
// the same report lines in the same order, the same exit status and the same files as one
// file at a time on one thread, with failures and a large grid among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/calccommands.h"
#include "support/scratch.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;
using tavora::testing::ReadFile;
using tavora::testing::TempDir;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunManyTest, SideBySideGivesTheLinesAndFilesOfOneAtATime) {
  TempDir scratch;
  const fs::path in = scratch.path() / "in";
  fs::create_directories(in);
  std::vector<std::string> files;
  const auto add = [&](const std::string& name, const std::string& line) {
    std::ofstream(in / name, std::ios::binary) << line;
    files.push_back((in / name).string());
  };
  // Small grids of different frequencies, a file that is not a parameter file, a missing
  // one, a grid above the side-by-side bound between them, and a mode below its cut-off.
  for (int k = 0; k < 24; ++k) {
    const int n = 8 + 4 * (k % 5);
    const double c = (n - 1) / 2.0;
    add("f" + std::to_string(10 + k) + ".pfc", "\"\",\"OTE\",1,1,\"1.84118378134066\"," + std::to_string(c) + ",20," +
                                                   std::to_string(10 + k) + "," + std::to_string(n) + "," +
                                                   std::to_string(c) + "," + std::to_string(c) + "," +
                                                   std::to_string(5 * k) + ",0\r\n");
    if (k == 5) add("bad.pfc", "\"x\",\"OTE\",1\r\n");
    if (k == 9) files.push_back((in / "missing.pfc").string());
    if (k == 13) add("large.pfc", "\"\",\"XTM\",2,1,\"5.13562230184068\",300,30,40,601,300,300,0,0\r\n");
    if (k == 17) add("cutoff.pfc", "\"\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,1,16,7.5,7.5,0,0\r\n");
  }
  std::string lines[2];
  int status[2];
  const fs::path outs[2] = {scratch.path() / "side", scratch.path() / "one"};
  for (int w = 0; w < 2; ++w) {
    fs::create_directories(outs[w]);
    std::vector<std::string> args = {"--name-from-file", "--out", outs[w].string()};
    if (w == 1) args.insert(args.end(), {"--threads", "1"});
    args.insert(args.end(), files.begin(), files.end());
    std::ostringstream o, e;
    status[w] = RunRunCommand(args, o, e);
    lines[w] = o.str();
  }
  EXPECT_EQ(status[0], 1) << "a file failed";
  EXPECT_EQ(status[0], status[1]);
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_NE(lines[0].find("large.pfc: large.ex large.ey large.ez large.hx large.hy; unit power: "), std::string::npos)
      << lines[0];
  ASSERT_EQ(Names(outs[0]), Names(outs[1]));
  EXPECT_EQ(Names(outs[0]).size(), 5u * 25) << "24 small runs and the large one, no temporary or lock left";
  for (const std::string& name : Names(outs[0])) {
    EXPECT_TRUE(ReadFile(outs[0] / name) == ReadFile(outs[1] / name)) << name;
  }
}

}  // namespace
}  // namespace tavora::cli
