// The commands that reach beyond one standing mode: --eigen=auto, --rotating and decompose.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "cli/calccommands.h"
#include "cli/decompose.h"
#include "support/scratch.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;
using tavora::testing::ReadFile;
using tavora::testing::TempDir;

class ModeCommandsTest : public ::testing::Test {
 protected:
  int Calc(const std::string& pol, const std::string& m, const std::string& n, std::vector<std::string> extra,
           const fs::path& folder, const std::string& frequency = "30", const std::string& grid = "64") {
    // The guide fills the grid: R = Cx = Cy = (N - 1) / 2.
    const std::string half = grid == "64" ? "31.5" : std::to_string((std::stoi(grid) - 1) / 2.0);
    std::vector<std::string> args = {
        "--pol",  pol,  "--m",      m,    "--n",  n,    "--diameter", "20", "--frequency", frequency,
        "--grid", grid, "--radius", half, "--cx", half, "--cy",       half, "--out",       folder.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    out.str("");
    err.str("");
    return RunCalcCommand(args, out, err);
  }
  int Decompose(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunDecomposeCommand(args, out, err);
  }
  TempDir scratch;
  fs::path dir = scratch.path();
  std::ostringstream out, err;
};

TEST_F(ModeCommandsTest, EigenAutoIsTheLookupOfTheWideTable) {
  struct Case {
    const char* pol;
    const char* m;
    const char* n;
    const char* frequency;
    const char* typed;  // in the saved parameter file
  };
  const Case cases[] = {
      // TE28,8 lies beyond the built-in table: the box and the parameter file hold the wide
      // table's double. TM22,6 is built in: its row's 15 digits, not the wide table's 16.
      {"OTE", "28", "8", "300", "\"60.10147963373113\""},
      {"XTM", "22", "6", "300", "\"47.4251721615751\""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Calc(c.pol, c.m, c.n, {"--eigen=auto", "--save"}, dir, c.frequency, "16"), 0) << err.str();
    const std::string name = std::string(c.pol) + c.m + c.n;
    std::string lower;
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(ReadFile(dir / (lower + ".pfc")).find(c.typed), std::string::npos) << ReadFile(dir / (lower + ".pfc"));
  }
  EXPECT_EQ(Calc("OTE", "1", "40", {"--eigen=auto"}, dir), 2);
  EXPECT_NE(err.str().find("TE1,40 has no eigenvalue below 100"), std::string::npos) << err.str();
  EXPECT_EQ(Calc("OTE", "1.5", "1", {"--eigen=auto"}, dir), 2);
}

TEST_F(ModeCommandsTest, RotatingAddsItsOwnExportsAndLeavesTheFieldFilesAlone) {
  const fs::path plain = dir / "plain", rotating = dir / "rotating";
  fs::create_directories(plain);
  fs::create_directories(rotating);
  ASSERT_EQ(Calc("OTE", "2", "1", {}, plain), 0) << err.str();
  ASSERT_EQ(Calc("OTE", "2", "1", {"--rotating", "counter", "--export", "npy"}, rotating), 0) << err.str();
  for (const char* ext : {"ex", "ey", "hx", "hy", "hz"}) {
    EXPECT_EQ(ReadFile(rotating / ("ote21." + std::string(ext))), ReadFile(plain / ("ote21." + std::string(ext))));
    EXPECT_TRUE(fs::exists(rotating / ("ote21.counter." + std::string(ext) + ".npy"))) << ext;
  }
  EXPECT_NE(out.str().find("counter-rotating unit power: "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("ote21.counter.hz.npy"), std::string::npos) << out.str();

  // The rotating mode's files are published with the run's, under its lock: one that cannot be
  // written fails the run, and the name's field files stay the previous run's.
  const std::string ex = ReadFile(rotating / "ote21.ex");
  fs::permissions(rotating / "ote21.counter.hy.npy", fs::perms::owner_read);
  const auto names = tavora::testing::Names(rotating);
  EXPECT_EQ(Calc("OTE", "2", "1", {"--rotating", "counter", "--export", "npy", "--phase=30"}, rotating), 1);
  EXPECT_NE(err.str().find("ote21.counter.hy.npy"), std::string::npos) << err.str();
  EXPECT_EQ(ReadFile(rotating / "ote21.ex"), ex);
  EXPECT_EQ(tavora::testing::Names(rotating), names);

  const std::vector<std::string> bad[] = {
      {"--rotating", "co"},  // nothing of its own to write
      {"--rotating", "sideways", "--export", "npy"},
  };
  for (const auto& args : bad) EXPECT_EQ(Calc("OTE", "2", "1", args, dir), 2) << args[1];
  EXPECT_EQ(Calc("OTE", "0", "1", {"--rotating", "co", "--export", "npy"}, dir), 2);
  EXPECT_NE(err.str().find("m >= 1"), std::string::npos) << err.str();
}

TEST_F(ModeCommandsTest, DecomposeFindsTheModeOfAnExportAndRefusesWhatDoesNotFit) {
  // TE21 in a 20 mm guide at 30 GHz, exported: the guide of 31.5 cells fills the 64 x 64 grid.
  ASSERT_EQ(Calc("XTE", "2", "1", {"--export", "npy"}, dir), 0) << err.str();
  const std::string ex = (dir / "xte21.ex.npy").string(), ey = (dir / "xte21.ey.npy").string();
  const std::string cell = std::to_string(20.0 / 63.0);
  const std::vector<std::string> common = {"--diameter", "20", "--frequency", "30", "--center", "31.5,31.5"};
  std::vector<std::string> args = {ex, ey, "--cell-mm", cell};
  args.insert(args.end(), common.begin(), common.end());
  ASSERT_EQ(Decompose(args), 0) << err.str();
  std::istringstream lines(out.str());
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_EQ(header, "family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction");
  EXPECT_EQ(first.rfind("TE,2,1,X,", 0), 0u) << first;
  EXPECT_GT(std::stod(first.substr(first.rfind(',') + 1)), 0.99) << first;
  EXPECT_EQ(out.str().rfind("residual,,,,,,"), out.str().rfind('\n', out.str().size() - 2) + 1);

  // A cell half as wide makes the 20 mm guide a circle of 63 cells, beyond the grid.
  args = {ex, ey, "--cell-mm", std::to_string(10.0 / 63.0)};
  args.insert(args.end(), common.begin(), common.end());
  EXPECT_EQ(Decompose(args), 1);
  EXPECT_NE(err.str().find("is larger than the 64 x 64 grid"), std::string::npos) << err.str();

  const std::vector<std::string> usage[] = {
      {ex, "--cell-mm", cell, "--diameter", "20", "--frequency", "30", "--center", "31.5,31.5"},
      {ex, ey, "--cell-mm", cell, "--diameter", "20", "--frequency", "30", "--center", "31.5"},
      {ex, ey, "--cell-mm", "0", "--diameter", "20", "--frequency", "30", "--center", "31.5,31.5"},
      {ex, ex, "--cell-mm", cell, "--diameter", "20", "--frequency", "30", "--center", "31.5,31.5"},
  };
  for (const auto& u : usage) EXPECT_EQ(Decompose(u), 2) << err.str();
  EXPECT_EQ(Decompose({(dir / "missing.ex.npy").string(), ey, "--cell-mm", cell, "--diameter", "20", "--frequency",
                       "30", "--center", "31.5,31.5"}),
            1);
}

// A run's .vti holds the same single-precision EX and EY as its .npy files, and its spacing and
// origin give the cell width and the axis: decomposing either prints the same table, digit for
// digit.
TEST_F(ModeCommandsTest, DecomposeReadsARunsVtiAsItsNpyFiles) {
  struct Case {
    const char* pol;
    const char* m;
    const char* n;
    const char* grid;
    const char* center;  // the run's --cx, --cy
  };
  const Case cases[] = {
      {"XTE", "2", "1", "64", "31.5,31.5"},
      {"OTM", "1", "1", "33", "16,16"},
      {"OTE", "0", "1", "41", "20,20"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Calc(c.pol, c.m, c.n, {"--export", "npy,vtk"}, dir, "30", c.grid), 0) << err.str();
    std::string name = std::string(c.pol) + c.m + c.n;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // D / (2 R), the shortest text of the double the exports use.
    const double radius = (std::stod(c.grid) - 1) / 2.0;
    char cell[32];
    *std::to_chars(cell, cell + sizeof cell, 20.0 / (2 * radius)).ptr = '\0';
    ASSERT_EQ(Decompose({(dir / (name + ".ex.npy")).string(), (dir / (name + ".ey.npy")).string(), "--cell-mm", cell,
                         "--center", c.center, "--diameter", "20", "--frequency", "30"}),
              0)
        << err.str();
    const std::string fromNpy = out.str();
    ASSERT_EQ(Decompose({(dir / (name + ".vti")).string(), "--diameter", "20", "--frequency", "30"}), 0) << err.str();
    EXPECT_EQ(out.str(), fromNpy) << name;
    EXPECT_GT(std::count(fromNpy.begin(), fromNpy.end(), '\n'), 3) << fromNpy;
  }

  const std::string vti = (dir / "ote01.vti").string(), ex = (dir / "ote01.ex.npy").string();
  const std::vector<std::string> usage[] = {
      {vti, "--diameter", "20", "--frequency", "30", "--cell-mm", "0.5"},
      {vti, "--diameter", "20", "--frequency", "30", "--center", "20,20"},
      {vti, ex, "--diameter", "20", "--frequency", "30"},
      {vti, vti, "--diameter", "20", "--frequency", "30"},
      {vti, "--frequency", "30"},
  };
  for (const auto& u : usage) EXPECT_EQ(Decompose(u), 2) << err.str();
  // A NumPy file under a .vti name is no VTK file.
  fs::copy_file(ex, dir / "fake.vti");
  EXPECT_EQ(Decompose({(dir / "fake.vti").string(), "--diameter", "20", "--frequency", "30"}), 1);
  EXPECT_NE(err.str().find("fake.vti"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tavora::cli
