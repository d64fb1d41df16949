// run --report: the JSON line a sweep script reads per parameter file.
#include "cli/runreport.h"

#include <gtest/gtest.h>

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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(in);
    fs::create_directories(outDir);
    std::ofstream(in / "f10.pfc", std::ios::binary)
        << "\"\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n";
    // Cut off in the middle of its line, as a copy that ran out of disk leaves it.
    std::ofstream(in / "cut.pfc", std::ios::binary) << "\"\",\"OTE\",1,1,\"1.84118";
    std::ofstream(in / "q\"b\\.pfc", std::ios::binary)
        << "\"\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,12,16,7.5,7.5,0,0\r\n";
  }
  int Run(std::vector<std::string> files) {
    std::vector<std::string> args = {"--name-from-file", "--report", report.string(), "--out", outDir.string()};
    args.insert(args.end(), files.begin(), files.end());
    out.str("");
    err.str("");
    return RunRunCommand(args, out, err);
  }
  TempDir scratch;
  fs::path in = scratch.path() / "in", outDir = scratch.path() / "out", report = scratch.path() / "report.jsonl";
  std::ostringstream out, err;
};

// One line per file in the order run, good and bad, with the outputs that are on disk and
// the same reason as the human line; a name that needs escaping stays one JSON string.
TEST_F(RunReportTest, OneLinePerFileAsItEnds) {
  const std::string good = (in / "f10.pfc").string(), cut = (in / "cut.pfc").string(),
                    missing = (in / "missing.pfc").string(), odd = (in / "q\"b\\.pfc").string();
  EXPECT_EQ(Run({good, cut, missing, odd}), 1);
  const std::vector<std::string> lines = Lines(ReadFile(report));
  ASSERT_EQ(lines.size(), 4u) << ReadFile(report);

  std::string outputs;
  for (const char* ext : {"ex", "ey", "hx", "hy", "hz"}) {
    const fs::path p = outDir / ("f10." + std::string(ext));
    EXPECT_TRUE(fs::exists(p));
    outputs += (outputs.empty() ? "\"" : ",\"") + p.string() + "\"";
  }
  EXPECT_EQ(lines[0],
            "{\"file\":\"" + good + "\",\"status\":\"ok\",\"name\":\"f10\",\"outputs\":[" + outputs +
                "],\"unit_power\":0.9886576837538357,\"power_ok\":false,\"message\":\"unit power: 0.9887 "
                "(off by 1.1%): the grid is too coarse for m = 1 (take a larger WG Radius and Screen Size)\"}")
      << "a coarse grid's run is ok, its power check not";

  for (std::size_t k : {1u, 2u}) {
    const std::string& file = k == 1 ? cut : missing;
    const std::string head = "{\"file\":\"" + file +
                             "\",\"status\":\"failed\",\"name\":\"\",\"outputs\":[],\"unit_power\":null,"
                             "\"power_ok\":false,\"message\":\"";
    ASSERT_EQ(lines[k].substr(0, head.size()), head) << lines[k];
    // The reason is the one the human line gives.
    const std::string reason = lines[k].substr(head.size(), lines[k].size() - head.size() - 2);
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(out.str().find(file + ": failed: " + reason + "\n"), std::string::npos) << out.str() << lines[k];
  }
  const std::string escaped = (in / "q\\\"b\\\\.pfc").string();
  const std::string prefix = "{\"file\":\"" + escaped + "\",\"status\":\"ok\",\"name\":\"q\\\"b\\\\\",";
  EXPECT_EQ(lines[3].substr(0, prefix.size()), prefix) << lines[3];
  EXPECT_TRUE(fs::exists(outDir / "q\"b\\.ex"));
}

// A second run appends (a resubmission, another task sharing the report); a later line of
// a file supersedes its earlier one.
TEST_F(RunReportTest, AppendsToTheReport) {
  EXPECT_EQ(Run({(in / "cut.pfc").string()}), 1);
  std::ofstream(in / "cut.pfc", std::ios::binary)
      << "\"\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,11,16,7.5,7.5,0,0\r\n";
  EXPECT_EQ(Run({(in / "cut.pfc").string()}), 0) << err.str();
  const std::vector<std::string> lines = Lines(ReadFile(report));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"status\":\"failed\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"status\":\"ok\""), std::string::npos);
}

// A report that cannot be opened is a bad argument named as such, refused before any work.
TEST_F(RunReportTest, AnUnopenableReportRefusesTheRun) {
  for (const fs::path& bad : {scratch.path() / "nowhere" / "r.jsonl", outDir}) {
    report = bad;
    EXPECT_EQ(Run({(in / "f10.pfc").string()}), 2) << bad;
    EXPECT_NE(err.str().find("--report " + bad.string() + " cannot be opened"), std::string::npos) << err.str();
    EXPECT_TRUE(fs::is_empty(outDir)) << "nothing computed";
  }
  std::ostringstream o, e;
  EXPECT_EQ(RunRunCommand({"--report=", (in / "f10.pfc").string()}, o, e), 2);
}

// A report line that cannot be written (a full disk) fails the run, said once; the runs go on.
TEST_F(RunReportTest, AFullDiskFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  report = "/dev/full";
  EXPECT_EQ(Run({(in / "f10.pfc").string(), (in / "q\"b\\.pfc").string()}), 1);
  EXPECT_EQ(Lines(err.str()).size(), 1u) << err.str();
  EXPECT_NE(err.str().find("Cannot write the report /dev/full"), std::string::npos) << err.str();
  EXPECT_TRUE(fs::exists(outDir / "q\"b\\.ex"));
}

}  // namespace
}  // namespace tavora::cli
