// tavora-calc calc and run: the window's Calculation driven from the command line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainform.h"
#include "cli/calccommands.h"
#include "cli/calculate.h"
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
  EXPECT_EQ(out.str().substr(0, (dir / "ote11.pfc").string().size()), (dir / "ote11.pfc").string())
      << "the parameter file is listed first";
}

// --save does Auto Save's steps before the run, so that the saved file, run again, writes the
// very same field files: the eigenvalue the run used (not one looked up after its
// wavelengths), the wide table's value, and numbers with more than 15 significant digits.
TEST_F(CalcCommandTest, ASavedParameterFileRunsToTheSameFiles) {
  struct Case {
    const char* name;  // the composed name
    std::vector<std::string> args;
    const char* components[5];
  };
  const char* const te[5] = {"ex", "ey", "hx", "hy", "hz"};
  const char* const tm[5] = {"ex", "ey", "ez", "hx", "hy"};
  const Case cases[] = {
      {"ote11",
       {"--pol",    "OTE", "--m",  "1",   "--n",  "1",   "--diameter", "20", "--frequency", "10", "--grid", "16",
        "--radius", "7.5", "--cx", "7.5", "--cy", "7.5", "--phase",    "30", "--distance",  "10"},
       {te[0], te[1], te[2], te[3], te[4]}},
      {"xtm242",
       {"--pol", "XTM", "--m", "24", "--n", "2", "--diameter", "154.91", "--frequency", "29.2112", "--grid", "90",
        "--radius", "44.5", "--cx", "44.5", "--cy", "85.234", "--distance=-3.5"},
       {tm[0], tm[1], tm[2], tm[3], tm[4]}},
      {"ote288",
       {"--pol",  "OTE", "--m",      "28",   "--n",  "8",    "--diameter", "60",   "--frequency", "170",
        "--grid", "40",  "--radius", "19.5", "--cx", "19.5", "--cy",       "19.5", "--distance",  "0.1"},
       {te[0], te[1], te[2], te[3], te[4]}},
      {"ote21",
       {"--pol",       "OTE",
        "--m",         "2",
        "--n",         "1",
        "--diameter",  "20.000000000000004",
        "--frequency", "15.300000000000002",
        "--grid",      "24",
        "--radius",    "11.5",
        "--cx",        "11.5",
        "--cy",        "11.5",
        "--phase",     "0.30000000000000004",
        "--distance",  "7.1000000000000005"},
       {te[0], te[1], te[2], te[3], te[4]}},
      // A mode that no table holds, with its eigenvalue typed: used by the run and saved.
      {"ote991",
       {"--pol",       "OTE", "--m",    "99", "--n",      "1",    "--eigen", "99.75", "--diameter", "200",
        "--frequency", "100", "--grid", "24", "--radius", "11.5", "--cx",    "11.5",  "--cy",       "11.5"},
       {te[0], te[1], te[2], te[3], te[4]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path first = dir / c.name, again = first / "again";
    fs::create_directories(again);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--save", "--out", first.string()});
    std::ostringstream o, e;
    ASSERT_EQ(RunCalcCommand(args, o, e), 0) << e.str();
    const fs::path saved = first / (std::string(c.name) + ".pfc");
    ASSERT_TRUE(fs::exists(saved));
    ASSERT_EQ(RunRunCommand({"--out", again.string(), saved.string()}, o, e), 0) << e.str();
    for (const char* ext : c.components) {
      const std::string file = std::string(c.name) + "." + ext;
      EXPECT_EQ(ReadFile(again / file), ReadFile(first / file)) << file << " of " << ReadFile(saved);
    }
  }
}

// A typed eigenvalue is used or refused, never half-used: a tabulated mode's field maps take
// the table's value whatever the box held, so a different --eigen for it is a usage error;
// its own value is accepted; a mode beyond the tables takes what was typed.
TEST_F(CalcCommandTest, ATypedEigenvalueIsUsedOrRefused) {
  EXPECT_EQ(Calc({"--eigen", "1.9"}), 2);
  EXPECT_NE(err.str().find("TE1,1 is tabulated (u = 1.84118378134066); --eigen applies to modes beyond the table"),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(fs::is_empty(dir));
  ASSERT_EQ(Calc({"--eigen", "1.84118378134066"}), 0) << err.str();
  const std::string te11 = ReadFile(dir / "ote11.ex");
  ASSERT_EQ(Calc({"--eigen=auto", "--sub", "auto"}), 0) << err.str();
  EXPECT_EQ(ReadFile(dir / "ote11auto.ex"), te11);
  std::ostringstream o, e;
  // TE28,8 lies beyond the built-in table: the wide table's value counts as the table's.
  EXPECT_EQ(RunCalcCommand({"--pol",      "XTE", "--m",         "28",  "--n",    "8",         "--eigen",  "60.1",
                            "--diameter", "60",  "--frequency", "170", "--grid", "16",        "--radius", "7.5",
                            "--cx",       "7.5", "--cy",        "7.5", "--out",  dir.string()},
                           o, e),
            2);
  EXPECT_NE(e.str().find("TE28,8 is tabulated (u = 60.10147963373113)"), std::string::npos) << e.str();
}

// OTM and XTE with m = 0 go with sin(0 phi): their maps would be zero everywhere. Refused before
// any file, naming the variant that holds the mode's field.
TEST_F(CalcCommandTest, AZeroFieldIsRefusedBeforeAnyFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"OTM", "OTM with m = 0 is zero everywhere (sin 0\u03C6); TM0,1 is XTM0,1"},
      {"XTE", "XTE with m = 0 is zero everywhere (sin 0\u03C6); TE0,1 is OTE0,1"},
  };
  for (const auto& [pol, message] : cases) {
    std::ostringstream o, e;
    EXPECT_EQ(RunCalcCommand({"--pol", pol,           "--m",  "0",      "--n",   "1",          "--diameter",
                              "20",    "--frequency", "30",   "--grid", "16",    "--radius",   "7.5",
                              "--cx",  "7.5",         "--cy", "7.5",    "--out", dir.string(), "--save"},
                             o, e),
              1);
    EXPECT_NE(e.str().find(message), std::string::npos) << e.str();
    EXPECT_TRUE(fs::is_empty(dir)) << pol;
  }
  std::ostringstream o, e;
  EXPECT_EQ(RunCalcCommand(
                {"--pol",  "XTM", "--m",      "0",   "--n",  "1",   "--diameter", "20",  "--frequency", "30",
                 "--grid", "16",  "--radius", "7.5", "--cx", "7.5", "--cy",       "7.5", "--out",       dir.string()},
                o, e),
            0)
      << e.str();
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
       {"ex", "ey", "hx", "hy", "hz", "vti", "ex.npy", "ey.npy", "hx.npy", "hy.npy", "hz.npy", "json", "png"}) {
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

// The tool enters each box's text in one change, as a paste: no box ever holds a part of
// it (half of a UTF-8 sequence above all), whatever watches its changes.
TEST(EnterRequest, SetsEachBoxInOneChange) {
  struct SubNameChanges : ModelObserver {
    explicit SubNameChanges(const MainFormModel& m) : model(m) {}
    void ControlChanged(Control c) override {
      if (c == Control::txtSubName) texts.push_back(model.Text(c));
    }
    const MainFormModel& model;
    std::vector<std::string> texts;
  };
  MainFormModel model;
  SubNameChanges changes(model);
  model.SetObserver(&changes);
  CalcRequest request;
  request.polarization = "OTE";
  request.subName = "\u00DCn\u03BB";
  EnterRequest(model, request);
  EXPECT_EQ(changes.texts, (std::vector<std::string>{"\u00DCn\u03BB"}));
}

TEST_F(CalcCommandTest, OptionTextsLongerThanABoxAreUsageErrors) {
  EXPECT_EQ(Calc({"--sub", std::string(32768, 'a')}), 2);
  EXPECT_NE(err.str().find("'--sub' is longer than 32767 characters"), std::string::npos) << err.str();
  EXPECT_TRUE(fs::is_empty(dir));
}

// --phases and --volume: their files listed as written; a count or a length out of range,
// or a volume that is not LENGTH,K, is a usage error naming the option, before any work.
TEST_F(CalcCommandTest, PhasesAndVolumeWriteTheirFilesOrNameTheBadValue) {
  ASSERT_EQ(Calc({"--phases", "3", "--volume", "12.5,4", "--export", "h5"}), 0) << err.str();
  for (const char* file : {"ote11.h5", "ote11.volume.vti", "ote11.phase000.vti", "ote11.phase002.vti", "ote11.pvd"}) {
    EXPECT_TRUE(fs::exists(dir / file)) << file;
    EXPECT_NE(out.str().find(file), std::string::npos) << out.str();
  }
  EXPECT_FALSE(fs::exists(dir / "ote11.phase003.vti"));
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"--phases", "1"}, "--phases"},       {{"--phases", "1001"}, "--phases"},  {{"--phases", "2.5"}, "--phases"},
      {{"--phases", "many"}, "--phases"},    {{"--volume", "10"}, "--volume"},    {{"--volume", "10,x"}, "--volume"},
      {{"--volume", "0,4"}, "--volume"},     {{"--volume", "-3,4"}, "--volume"},  {{"--volume", "10,1"}, "--volume"},
      {{"--volume", "10,4097"}, "--volume"}, {{"--volume", "inf,4"}, "--volume"}, {{"--volume", "10,4.5"}, "--volume"},
  };
  const auto files = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
  const auto before = files();
  for (const auto& [args, option] : bad) {
    EXPECT_EQ(Calc(args), 2) << args[1];
    EXPECT_NE(err.str().find(option), std::string::npos) << err.str();
    std::ostringstream o, e;
    std::vector<std::string> run = args;
    run.push_back("x.pfc");
    EXPECT_EQ(RunRunCommand(run, o, e), 2) << args[1];
  }
  EXPECT_EQ(files(), before) << "nothing computed";
}

}  // namespace
}  // namespace tavora::cli
