// tavora-calc calc and run: the window's Calculation driven from the command line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/calccommands.h"
#include "cli/previewpicture.h"
#include "support/scratch.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;
using tavora::testing::ReadFile;
using tavora::testing::TempDir;

class CalcCommandTest : public ::testing::Test {
 protected:
  int Calc(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--pol", "OTE",         "--m",  "1",      "--n",   "1",         "--diameter",
                                     "20",    "--frequency", "10",   "--grid", "16",    "--radius",  "7.5",
                                     "--cx",  "7.5",         "--cy", "7.5",    "--out", dir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    out.str("");
    err.str("");
    return RunCalcCommand(args, out, err);
  }
  TempDir scratch;
  fs::path dir = scratch.path();
  std::ostringstream out, err;
};

TEST_F(CalcCommandTest, WritesTheFiveFilesAndListsThem) {
  ASSERT_EQ(Calc({"--phase=-45", "--sub", "Run"}), 0) << err.str();
  for (const char* ext : {"ex", "ey", "hx", "hy", "hz"}) {
    EXPECT_NE(out.str().find("ote11run." + std::string(ext)), std::string::npos) << out.str();
    EXPECT_TRUE(fs::exists(dir / ("ote11run." + std::string(ext))));
  }
  EXPECT_FALSE(fs::exists(dir / "ote11run.pfc"));
}

TEST_F(CalcCommandTest, SaveWritesTheParameterFileThatRunComputesAgain) {
  ASSERT_EQ(Calc({"--save", "--phase", "30", "--distance", "10"}), 0) << err.str();
  ASSERT_TRUE(fs::exists(dir / "ote11.pfc"));
  EXPECT_EQ(ReadFile(dir / "ote11.pfc"), "\"\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,30,10\r\n");
  const std::string ex = ReadFile(dir / "ote11.ex");

  const fs::path again = dir / "again";
  fs::create_directories(again);
  std::ostringstream runOut, runErr;
  ASSERT_EQ(RunRunCommand({"--out", again.string(), (dir / "ote11.pfc").string()}, runOut, runErr), 0) << runErr.str();
  EXPECT_EQ(ReadFile(again / "ote11.ex"), ex) << "a run from the saved file gives the same field";
  EXPECT_NE(runOut.str().find("ote11.pfc: ote11.ex ote11.ey ote11.hx ote11.hy ote11.hz"), std::string::npos)
      << runOut.str();
}

TEST_F(CalcCommandTest, FailuresAndBadArgumentsHaveTheirExitStatus) {
  EXPECT_EQ(Calc({"--distance", "far"}), 1);
  EXPECT_NE(err.str().find("Distance is not a number"), std::string::npos) << err.str();
  EXPECT_TRUE(fs::is_empty(dir));

  EXPECT_EQ(Calc({"--frequency=5"}), 2) << "given twice";
  std::ostringstream o, e;
  EXPECT_EQ(RunCalcCommand({"--pol", "OTE"}, o, e), 2);
  EXPECT_EQ(RunCalcCommand({"--pol", "ABC", "--m", "1"}, o, e), 2);
  EXPECT_EQ(RunRunCommand({}, o, e), 2);
  EXPECT_EQ(RunRunCommand({"--out", (dir / "nowhere").string(), "x.pfc"}, o, e), 2);
}

TEST_F(CalcCommandTest, RunReportsEachFileAndRefusesNamesThatLeaveTheOutputFolder) {
  std::ofstream(dir / "bad.pfc", std::ios::binary) << "\"x\",\"OTE\",1\r\n";
  // The composed name ote11/../../escaped.pfc would put the field files into the folder
  // above the output folder, out/ote11 being there to pass through.
  std::ofstream(dir / "escape.pfc", std::ios::binary)
      << "\"/../../escaped\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n";
  const fs::path outDir = dir / "out";
  fs::create_directories(outDir / "ote11");
  std::ostringstream o, e;
  EXPECT_EQ(RunRunCommand({"--out", outDir.string(), (dir / "bad.pfc").string(), (dir / "escape.pfc").string(),
                           (dir / "missing.pfc").string()},
                          o, e),
            1);
  const std::string lines = o.str();
  EXPECT_NE(lines.find("bad.pfc: failed: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("escape.pfc: failed: its composed name ote11/../../escaped.pfc holds a folder"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("missing.pfc: failed: "), std::string::npos) << lines;
  for (const char* ext : {"ex", "ey", "hx", "hy", "hz"})
    EXPECT_FALSE(fs::exists(dir / ("escaped." + std::string(ext))));
}

// The big-endian 32-bit number at byte at.
unsigned BigEndian(const std::string& bytes, std::size_t at) {
  unsigned v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

TEST_F(CalcCommandTest, PreviewExportsAndThePowerCheck) {
  if (!PreviewAvailable()) {
    EXPECT_EQ(Calc({"--preview"}), 2);
    EXPECT_NE(err.str().find("--preview needs Qt 6"), std::string::npos) << err.str();
    return;
  }
  const auto calc = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--diameter", "20", "--n", "1", "--out", dir.string()});
    out.str("");
    err.str("");
    return RunCalcCommand(args, out, err);
  };
  ASSERT_EQ(calc({"--preview", "--export", "npy,vtk", "--pol", "OTE", "--m", "1", "--frequency", "10", "--grid", "64",
                  "--radius", "31.5", "--cx", "31.5", "--cy", "31.5"}),
            0)
      << err.str();
  std::string expected;
  for (const char* name :
       {"ex", "ey", "hx", "hy", "hz", "vti", "ex.npy", "ey.npy", "hx.npy", "hy.npy", "hz.npy", "png"}) {
    expected += (dir / ("ote11." + std::string(name))).string() + "\n";
  }
  ASSERT_EQ(out.str().substr(0, expected.size()), expected);
  EXPECT_EQ(out.str().substr(expected.size()), "unit power: 0.9971 (within 1%)\n");
  const std::string png = ReadFile(dir / "ote11.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian(png, 16), 1200u);
  EXPECT_EQ(BigEndian(png, 20), 800u);

  // A coarse grid: the warning, and still success.
  ASSERT_EQ(calc({"--pol", "OTE", "--m", "8", "--frequency", "100", "--grid", "16", "--radius", "7.5", "--cx", "7.5",
                  "--cy", "7.5"}),
            0)
      << err.str();
  EXPECT_NE(out.str().find("unit power: "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("the grid is too coarse for m = 8"), std::string::npos) << out.str();
}

TEST_F(CalcCommandTest, RunAddsTheExportsAndThePowerCheckToItsLine) {
  ASSERT_EQ(Calc({"--save"}), 0) << err.str();
  const fs::path again = dir / "again";
  fs::create_directories(again);
  std::ostringstream o, e;
  ASSERT_EQ(RunRunCommand({"--export=vtk", "--out", again.string(), (dir / "ote11.pfc").string()}, o, e), 0) << e.str();
  EXPECT_NE(o.str().find("ote11.pfc: ote11.ex ote11.ey ote11.hx ote11.hy ote11.hz ote11.vti; unit power: "),
            std::string::npos)
      << o.str();
  EXPECT_TRUE(fs::exists(again / "ote11.vti"));
}

TEST_F(CalcCommandTest, BadExportListsAreUsageErrors) {
  for (const char* list : {"--export=", "--export=vtk,", "--export=png", "--export=vtk;npy", "--export=VTK"}) {
    EXPECT_EQ(Calc({list}), 2) << list;
    EXPECT_NE(err.str().find("export"), std::string::npos) << err.str();
    std::ostringstream o, e;
    EXPECT_EQ(RunRunCommand({list, "x.pfc"}, o, e), 2) << list;
  }
  EXPECT_TRUE(fs::is_empty(dir)) << "nothing computed";
}

// A sweep's files that differ only in frequency compose one name: by default the later
// one fails, naming both, and the earlier results stand; --name-from-file names each run
// after its own file.
TEST_F(CalcCommandTest, RunKeepsTheFilesOfOneNameApart) {
  const fs::path in = dir / "in";
  const fs::path outDir = dir / "out";
  fs::create_directories(in);
  fs::create_directories(outDir);
  for (const char* f : {"10", "12"}) {
    std::ofstream(in / ("f" + std::string(f) + ".pfc"), std::ios::binary)
        << "\"\",\"OTE\",1,1,\"1.84118378134066\",7.5,20," << f << ",16,7.5,7.5,0,0\r\n";
  }
  const std::string f10 = (in / "f10.pfc").string(), f12 = (in / "f12.pfc").string();
  std::ostringstream o, e;
  EXPECT_EQ(RunRunCommand({"--out", outDir.string(), f10, f12}, o, e), 1);
  EXPECT_NE(o.str().find(f12 + ": failed: its files (ote11.*) would replace those of " + f10), std::string::npos)
      << o.str();
  const std::string trailer = "1,1,7.5,7.5,7.5,1.84118378134066,0,10,20,0,0\r\n";
  const std::string ex = ReadFile(outDir / "ote11.ex");
  EXPECT_EQ(ex.substr(ex.size() - trailer.size()), trailer) << "the 10 GHz run's files stand";

  std::ostringstream o2, e2;
  ASSERT_EQ(RunRunCommand({"--name-from-file", "--out", outDir.string(), f10, f12}, o2, e2), 0) << e2.str();
  EXPECT_NE(o2.str().find(f12 + ": f12.ex f12.ey f12.hx f12.hy f12.hz; unit power: "), std::string::npos) << o2.str();
  EXPECT_EQ(ReadFile(outDir / "f10.ex"), ex);
  const std::string f12ex = ReadFile(outDir / "f12.ex");
  EXPECT_NE(f12ex.find(",12,20,0,0\r\n"), std::string::npos);
}

// An export that cannot be written fails the run, and none of the run's files is published:
// the field files of the name are still the previous run's.
TEST_F(CalcCommandTest, AFailedExportPublishesNoneOfTheRun) {
  ASSERT_EQ(Calc({}), 0) << err.str();
  const std::string before = ReadFile(dir / "ote11.ex");
  std::ofstream(dir / "ote11.vti") << "kept";
  fs::permissions(dir / "ote11.vti", fs::perms::owner_read);
  EXPECT_EQ(Calc({"--phase=60", "--export", "vtk"}), 1);
  EXPECT_NE(err.str().find("ote11.vti"), std::string::npos) << err.str();
  EXPECT_EQ(ReadFile(dir / "ote11.ex"), before);
  EXPECT_EQ(ReadFile(dir / "ote11.vti"), "kept");
}

// The exports go out while the run computes its later components: a write of theirs that
// fails then (no file may grow beyond 8000 bytes, which every field file and .npy file fits
// and the .vti outgrows) fails the run all the same, names the file, and publishes none of it.
TEST_F(CalcCommandTest, AnExportThatFailsDuringTheRunPublishesNoneOfIt) {
  ASSERT_EQ(Calc({"--phase=60", "--export", "vtk,npy"}), 0) << err.str();
  ASSERT_GT(fs::file_size(dir / "ote11.vti"), 8000u);
  for (const char* ext : {"ex", "ey", "hx", "hy", "hz"})
    ASSERT_LT(fs::file_size(dir / ("ote11." + std::string(ext))), 8000u);
  ASSERT_EQ(Calc({}), 0) << err.str();
  const std::string ex = ReadFile(dir / "ote11.ex"), vti = ReadFile(dir / "ote11.vti");
  const auto namesBefore = tavora::testing::Names(dir);
  const auto exportsUnder8000Bytes = [&] {
    const rlimit small = {8000, 8000};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_IGN);
    const int code = Calc({"--phase=30", "--export", "vtk,npy"});
    std::fprintf(stderr, "%s\n", err.str().c_str());
    ::_exit(code == 1 ? 0 : 1);
  };
  EXPECT_EXIT(exportsUnder8000Bytes(), ::testing::ExitedWithCode(0), "Cannot write .*ote11\\.vti: File too large");
  EXPECT_EQ(ReadFile(dir / "ote11.ex"), ex);
  EXPECT_EQ(ReadFile(dir / "ote11.vti"), vti);
  EXPECT_EQ(tavora::testing::Names(dir), namesBefore);  // no temporary left
}

TEST_F(CalcCommandTest, OptionTextsLongerThanABoxAreUsageErrors) {
  EXPECT_EQ(Calc({"--sub", std::string(32768, 'a')}), 2);
  EXPECT_NE(err.str().find("'--sub' is longer than 32767 characters"), std::string::npos) << err.str();
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace tavora::cli
