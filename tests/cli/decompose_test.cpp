// decompose when it cannot see the field: a residual over the whole grid that shows a field read
// wrongly, the warning that names the likely cause, and arrays that are not numbers refused.
#include "cli/decompose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "cli/calccommands.h"
#include "support/scratch.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;
using tavora::testing::ReadFile;
using tavora::testing::TempDir;

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Where the values of a NumPy file begin (format 1.0, as the exports write it).
std::size_t NpyBody(const std::string& bytes) {
  return 10 + (static_cast<std::size_t>(static_cast<unsigned char>(bytes[8])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8);
}

// The file with its N x N complex64 grid transposed: [j, i] where [i, j] stood.
std::string TransposedNpy(const std::string& bytes, std::size_t n) {
  std::string out = bytes;
  const std::size_t body = NpyBody(bytes);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) out.replace(body + 8 * (j * n + i), 8, bytes, body + 8 * (i * n + j), 8);
  }
  return out;
}

void PutFloat(std::string& bytes, std::size_t at, float v) { std::memcpy(bytes.data() + at, &v, sizeof v); }

class DecomposeTest : public ::testing::Test {
 protected:
  // A mode in a guide of D mm that fills the grid (R = Cx = Cy = (N - 1) / 2), exported.
  void Calc(const std::string& pol, const std::string& m, const std::string& n, const std::string& diameter,
            const std::string& frequency, const std::string& grid, const std::string& half) {
    const std::vector<std::string> args = {"--pol",      pol,          "--m",         m,         "--n",    n,
                                           "--diameter", diameter,     "--frequency", frequency, "--grid", grid,
                                           "--radius",   half,         "--cx",        half,      "--cy",   half,
                                           "--out",      dir.string(), "--export",    "npy,vtk"};
    std::ostringstream quiet;
    ASSERT_EQ(RunCalcCommand(args, quiet, quiet), 0) << quiet.str();
  }
  int Decompose(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunDecomposeCommand(args, out, err);
  }
  // The table on stdout stays clean CSV whatever is said on stderr: the header, rows of eight
  // fields, the residual last. Its residual fraction.
  double TableResidual() {
    std::istringstream lines(out.str());
    std::string line, last;
    std::getline(lines, line);
    EXPECT_EQ(line, "family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction");
    int rows = 0;
    while (std::getline(lines, line)) {
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), 7) << line;
      last = line;
      ++rows;
    }
    EXPECT_GT(rows, 1);
    EXPECT_EQ(last.rfind("residual,,,,,,", 0), 0u) << last;
    return last.empty() ? -1.0 : std::stod(last.substr(last.rfind(',') + 1));
  }
  TempDir scratch;
  fs::path dir = scratch.path();
  std::ostringstream out, err;
};

// TE21 in a 20 mm guide at 30 GHz on 64 x 64 cells, read right and read wrongly: each wrong
// reading leaves a residual above 1 % and a warning that puts its cause first.
TEST_F(DecomposeTest, AHighResidualComesWithAWarningThatNamesTheLikelyCause) {
  Calc("XTE", "2", "1", "20", "30", "64", "31.5");
  const std::string ex = ReadFile(dir / "xte21.ex.npy"), ey = ReadFile(dir / "xte21.ey.npy");
  WriteFile(dir / "transposed.ex.npy", TransposedNpy(ex, 64));
  WriteFile(dir / "transposed.ey.npy", TransposedNpy(ey, 64));
  WriteFile(dir / "swapped.ex.npy", ey);
  WriteFile(dir / "swapped.ey.npy", ex);
  std::string zero = ex;
  std::fill(zero.begin() + static_cast<std::ptrdiff_t>(NpyBody(zero)), zero.end(), '\0');
  WriteFile(dir / "zero.ex.npy", zero);
  WriteFile(dir / "zero.ey.npy", zero);

  struct Case {
    const char* name;  // of the files
    const char* diameter;
    std::vector<std::string> extra;
    const char* said;  // on stderr, or nothing when empty
  };
  const std::string swappedFirst = "Likely:\n  - EX and EY swapped, or both arrays transposed ([j, i] for [i, j]): ";
  const Case cases[] = {
      {"xte21", "20", {}, ""},
      // The grid's own cell width with a diameter typed 10 % small: a circle of 28.35 cells.
      {"xte21", "18", {}, "Likely:\n  - a diameter or cell size too small for the field, or a centre off: "},
      {"transposed", "20", {}, swappedFirst.c_str()},
      {"swapped", "20", {}, swappedFirst.c_str()},
      // 17 fields propagate: TE11, TE21, TM11, TE31, TM21, TE41, TE12 twice, TM01, TE01, TM02 once.
      {"xte21",
       "20",
       {"--max-modes", "2"},
       "Likely:\n  - 2 of the 17 propagating mode fields were in the basis (--max-modes 2); the lowest-cutoff one "
       "left out is XTM0,1 (u = 2.40483)\n"},
      {"zero", "20", {}, "warning: EX and EY are zero at every point"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {(dir / (std::string(c.name) + ".ex.npy")).string(),
                                     (dir / (std::string(c.name) + ".ey.npy")).string(),
                                     "--cell-mm",
                                     "0.31746031746031744",
                                     "--center",
                                     "31.5,31.5",
                                     "--diameter",
                                     c.diameter,
                                     "--frequency",
                                     "30"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(Decompose(args), 0) << c.name << " " << c.diameter << "\n" << err.str();
    const double residual = TableResidual();
    EXPECT_EQ(out.str().find("warning"), std::string::npos) << out.str();
    if (*c.said == '\0') {
      EXPECT_LT(residual, 0.01) << c.name;
      EXPECT_EQ(err.str(), "") << c.name;
      continue;
    }
    EXPECT_NE(err.str().find(c.said), std::string::npos) << c.name << " " << c.diameter << "\n" << err.str();
    if (std::string(c.name) == "zero") continue;
    EXPECT_GT(residual, 0.01) << c.name << " " << c.diameter;
    EXPECT_EQ(err.str().rfind("tavora-calc decompose: warning: the residual is ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find("The table is printed all the same; the exit status is 0.\n"), std::string::npos);
  }
}

// The README's example: TE22,6 at 300 GHz in a 100 mm guide on 512 x 512 cells. The default
// basis (every mode field the table holds that propagates, 5000 and more) finds it whole, from
// the NumPy files and from the .vti alike; --max-modes 400 leaves it out, and says so.
TEST_F(DecomposeTest, TheDefaultBasisHoldsTheReadmesHighOrderMode) {
  Calc("OTE", "22", "6", "100", "300", "512", "255.5");
  const std::vector<std::string> npy = {(dir / "ote226.ex.npy").string(),
                                        (dir / "ote226.ey.npy").string(),
                                        "--diameter",
                                        "100",
                                        "--frequency",
                                        "300",
                                        "--cell-mm",
                                        "0.19569471624266144",
                                        "--center",
                                        "255.5,255.5"};
  ASSERT_EQ(Decompose(npy), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_LT(TableResidual(), 1e-3);
  const std::string table = out.str();
  const std::string first =
      table.substr(table.find('\n') + 1, table.find('\n', table.find('\n') + 1) - table.find('\n') - 1);
  EXPECT_EQ(first.rfind("TE,22,6,O,", 0), 0u) << first;
  EXPECT_GT(std::stod(first.substr(first.rfind(',') + 1)), 0.999) << first;
  ASSERT_EQ(Decompose({(dir / "ote226.vti").string(), "--diameter", "100", "--frequency", "300"}), 0) << err.str();
  EXPECT_EQ(out.str(), table);

  std::vector<std::string> few = npy;
  few.insert(few.end(), {"--max-modes", "400"});
  ASSERT_EQ(Decompose(few), 0) << err.str();
  EXPECT_GT(TableResidual(), 0.99);
  EXPECT_NE(err.str().find("  - 400 of the "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("propagating mode fields were in the basis (--max-modes 400)"), std::string::npos);
}

// A value that is not a number, in either NumPy file or in a .vti, is refused before anything is
// projected, naming the file and the first such point.
TEST_F(DecomposeTest, RefusesArraysThatAreNotFiniteNumbers) {
  Calc("XTE", "2", "1", "20", "30", "64", "31.5");
  const std::string ex = ReadFile(dir / "xte21.ex.npy"), ey = ReadFile(dir / "xte21.ey.npy");
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::string bad = ex;
  PutFloat(bad, NpyBody(bad) + 8 * (3 * 64 + 7), std::numeric_limits<float>::quiet_NaN());
  WriteFile(dir / "nan.ex.npy", bad);
  WriteFile(dir / "nan.ey.npy", ey);
  bad = ey;
  PutFloat(bad, NpyBody(bad) + 8 * (40 * 64 + 2) + 4, inf);
  PutFloat(bad, NpyBody(bad) + 8 * (41 * 64 + 2), inf);
  WriteFile(dir / "inf.ex.npy", ex);
  WriteFile(dir / "inf.ey.npy", bad);
  // The .vti holds x fastest; its EY array follows its byte count at the offset its tag gives.
  bad = ReadFile(dir / "xte21.vti");
  const std::size_t tag = bad.find("Name=\"EY\"");
  const std::size_t offset = std::stoul(bad.substr(bad.find("offset=\"", tag) + 8));
  const std::size_t base = bad.find('_', bad.find("<AppendedData encoding=\"raw\">")) + 1;
  PutFloat(bad, base + offset + 8 + 8 * (9 * 64 + 5), -inf);  // (i, j) = (5, 9)
  WriteFile(dir / "inf.vti", bad);

  struct Case {
    std::vector<std::string> files;
    std::string said;
  };
  const Case cases[] = {
      {{"nan.ex.npy", "nan.ey.npy"}, "nan.ex.npy: point (i, j) = (3, 7) is nan (its real part; i along x, j along y)"},
      {{"inf.ex.npy", "inf.ey.npy"},
       "inf.ey.npy: point (i, j) = (40, 2) is inf (its imaginary part; i along x, j along y), and 1 more point is not "
       "finite"},
      {{"inf.vti"}, "inf.vti: in the EY array, point (i, j) = (5, 9) is -inf (its real part; i along x, j along y)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& f : c.files) args.push_back((dir / f).string());
    args.insert(args.end(), {"--diameter", "20", "--frequency", "30"});
    if (c.files.size() == 2) args.insert(args.end(), {"--cell-mm", "0.31746031746031744", "--center", "31.5,31.5"});
    EXPECT_EQ(Decompose(args), 1) << c.said;
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "") << c.said;
  }
}

// The same [i, j] values in Fortran order (i fastest in memory, as numpy saves a transposed
// array) give the table of the export; a file that decompose cannot read is refused with its
// name and the reason, exit status 1 and nothing on stdout.
TEST_F(DecomposeTest, ReadsFortranOrderAndNamesWhatItCannotRead) {
  Calc("XTE", "2", "1", "20", "30", "64", "31.5");
  const std::vector<std::string> grid = {"--diameter",          "20",       "--frequency", "30", "--cell-mm",
                                         "0.31746031746031744", "--center", "31.5,31.5"};
  const auto npyArgs = [&](const std::string& ex, const std::string& ey) {
    std::vector<std::string> args = {(dir / ex).string(), (dir / ey).string()};
    args.insert(args.end(), grid.begin(), grid.end());
    return args;
  };
  ASSERT_EQ(Decompose(npyArgs("xte21.ex.npy", "xte21.ey.npy")), 0) << err.str();
  const std::string table = out.str();
  // Edits `from` to `to` at its first place in the file's header or tags.
  const auto edited = [](std::string bytes, const std::string& from, const std::string& to) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
  };
  const std::string ex = ReadFile(dir / "xte21.ex.npy"), ey = ReadFile(dir / "xte21.ey.npy");
  for (const auto& [name, bytes] : {std::pair{"f.ex.npy", ex}, std::pair{"f.ey.npy", ey}}) {
    WriteFile(dir / name, edited(TransposedNpy(bytes, 64), "'fortran_order': False", "'fortran_order': True "));
  }
  ASSERT_EQ(Decompose(npyArgs("f.ex.npy", "f.ey.npy")), 0) << err.str();
  EXPECT_EQ(out.str(), table);

  WriteFile(dir / "big.ex.npy", edited(ex, "'<c8'", "'>c8'"));
  WriteFile(dir / "real.ex.npy", edited(ex, "'<c8'", "'<f8'"));
  const std::string vti = ReadFile(dir / "xte21.vti");
  WriteFile(dir / "lz4.vti", edited(vti, "<VTKFile ", "<VTKFile compressor=\"vtkLZ4DataCompressor\" "));
  WriteFile(dir / "big.vti", edited(vti, "byte_order=\"LittleEndian\"", "byte_order=\"BigEndian\""));
  WriteFile(dir / "int.vti", edited(vti, "type=\"Float32\" Name=\"EY\"", "type=\"Int32\" Name=\"EY\""));
  WriteFile(dir / "one.vti",
            edited(vti, "Name=\"EX\" NumberOfComponents=\"2\"", "Name=\"EX\" NumberOfComponents=\"1\""));
  WriteFile(dir / "cut.vti", vti.substr(0, vti.find("<AppendedData") + 64 + 64 * 64 * 8));
  struct Case {
    std::vector<std::string> args;
    std::string said;  // after "tavora-calc decompose: " and the file's path
  };
  const std::vector<std::string> guide = {"--diameter", "20", "--frequency", "30"};
  const auto vtiArgs = [&](const std::string& file) {
    std::vector<std::string> args = {(dir / file).string()};
    args.insert(args.end(), guide.begin(), guide.end());
    return args;
  };
  const Case cases[] = {
      {npyArgs("big.ex.npy", "xte21.ey.npy"),
       "big.ex.npy: its values are big-endian ('>c8'), which decompose does not read; save them little-endian "
       "('<c8')"},
      {npyArgs("real.ex.npy", "xte21.ey.npy"),
       "real.ex.npy: its values are '<f8', not complex64 ('<c8') or complex128 ('<c16')"},
      {vtiArgs("lz4.vti"), "lz4.vti: compressed with lz4, which decompose does not read"},
      {vtiArgs("big.vti"), "big.vti: big-endian (byte_order=\"BigEndian\"), which decompose does not read"},
      {vtiArgs("int.vti"), "int.vti: the EY array holds Int32, not Float32 or Float64"},
      {vtiArgs("one.vti"), "one.vti: the EX array has 1 component a point, not 2 (real, imaginary)"},
      {vtiArgs("cut.vti"), "cut.vti: the EY array: its data end before its values"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decompose(c.args), 1) << c.said;
    EXPECT_EQ(err.str().rfind("tavora-calc decompose: " + dir.string() + "/" + c.said, 0), 0u) << err.str();
    EXPECT_EQ(out.str(), "") << c.said;
  }
}

}  // namespace
}  // namespace tavora::cli
