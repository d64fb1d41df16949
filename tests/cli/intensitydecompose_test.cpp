// decompose --intensity as a user runs it: images made from the program's own field maps (a
// run's Distance d is the plane z = -d) give back the mixture's fractions and phases; bad
// arguments exit 2 naming the option, files that are not real images exit 1 naming the file.
#include "cli/intensitydecompose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/calccommands.h"
#include "cli/decompose.h"
#include "common/constants.h"
#include "fieldrecord/npyread.h"
#include "modemath/eigenvalue.h"
#include "modemath/modefield.h"
#include "radiate/nearfield.h"
#include "support/scratch.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;
using tavora::testing::TempDir;

// An N x N float64 NumPy file, [i, j] at i * N + j.
void WriteRealNpy(const fs::path& path, const std::vector<double>& values, int n) {
  // A version 1.0 NumPy header. The caller must pass exactly n * n values, because the shape comes
  // from n alone and the data length from values.size().
  std::string header =
      "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(n) + ", " + std::to_string(n) + "), }";
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  // The newline counts in the padding above, so the values begin on a multiple of 64. For n = 64
  // the dictionary is 61 characters, 56 spaces make it 117, the newline 118, and with the 10 bytes
  // in front the body starts at 128.
  header += '\n';
  // The length 8 is given because the literal holds a zero byte: built from the pointer alone, the
  // string would stop before the minor version.
  std::string bytes = std::string("\x93NUMPY\x01\x00", 8);
  // The header length is a 16-bit little-endian number, low byte first; 118 is written as 0x76,
  // 0x00.
  bytes += static_cast<char>(header.size() & 0xff);
  bytes += static_cast<char>(header.size() >> 8);
  bytes += header;
  const std::size_t body = bytes.size();
  bytes.resize(body + values.size() * 8);
  // The doubles are copied in the machine's own byte order, so the '<f8' of the header holds on a
  // little-endian host.
  std::memcpy(bytes.data() + body, values.data(), values.size() * 8);
  std::ofstream(path, std::ios::binary) << bytes;
}

// Image leaves its files in dir, Decompose runs the command on them and keeps what it prints in
// out and err, and Row reads out. Row therefore sees the latest run only.
class IntensityDecomposeTest : public ::testing::Test {
 protected:
  // Tied to literals elsewhere: --grid 64, the centre and radius 31.5 = (64 - 1) / 2, and the cell
  // width in guide, 40 mm / 63 cells = 0.6349 mm. Change them together.
  static constexpr int kGrid = 64;
  // |sqrt(0.9) OTE22,6 + sqrt(0.1) e^{j 40 deg} XTE21,6|^2 at a run's Distance d, in a 40 mm guide
  // at 170 GHz filling the grid, written as NAME.npy.
  fs::path Image(double distance, const std::string& name) {
    // The two modes are summed here as complex fields. Squaring each one first would lose the
    // cross term, which is what carries their relative phase.
    std::vector<std::complex<double>> ex(kGrid * kGrid), ey(kGrid * kGrid);
    // The calc run applies the phase through --phase, so only the amplitude sqrt(power) is left to
    // apply below. The powers add up to 1.
    for (const auto& [pol, m, power, phase] : {std::tuple{"OTE", "22", 0.9, "0"}, std::tuple{"XTE", "21", 0.1, "40"}}) {
      const std::vector<std::string> args = {"--pol",       pol,
                                             "--m",         m,
                                             "--n",         "6",
                                             "--diameter",  "40",
                                             "--frequency", "170",
                                             "--grid",      "64",
                                             "--radius",    "31.5",
                                             "--cx",        "31.5",
                                             "--cy",        "31.5",
                                             "--phase",     phase,
                                             "--distance",  std::to_string(distance),
                                             "--sub",       name,
                                             "--out",       dir.string(),
                                             "--export",    "npy"};
      std::ostringstream quiet;
      // EXPECT and not ASSERT, since ASSERT returns without a value and this method returns a
      // path. After a failure the loop goes on.
      EXPECT_EQ(RunCalcCommand(args, quiet, quiet), 0) << quiet.str();
      NpyGrid x, y;
      std::string error;
      std::string file = std::string(pol) + m + "6" + name;  // the composed name, ote226a
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string base = (dir / file).string();
      EXPECT_TRUE(ReadNpyGrid(base + ".ex.npy", x, error)) << error;
      EXPECT_TRUE(ReadNpyGrid(base + ".ey.npy", y, error)) << error;
      // Bounded by x.values as well, so an ex map that could not be read adds nothing instead of
      // being indexed past its end.
      for (std::size_t k = 0; k < ex.size() && k < x.values.size(); ++k) {
        ex[k] += std::sqrt(power) * x.values[k];
        ey[k] += std::sqrt(power) * y.values[k];
      }
    }
    std::vector<double> image(ex.size());
    // std::norm is the squared magnitude, so this is |Ex|^2 + |Ey|^2 and the absolute phase is
    // gone from the image.
    for (std::size_t k = 0; k < ex.size(); ++k) image[k] = std::norm(ex[k]) + std::norm(ey[k]);
    const fs::path path = dir / (name + ".npy");
    WriteRealNpy(path, image, kGrid);
    return path;
  }
  // Empties both streams first, so that checks on a run cannot match text from the one before, and
  // puts --intensity ahead of the caller's arguments.
  int Decompose(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), "--intensity");
    return RunDecomposeCommand(args, out, err);
  }
  // The fields of the row of family,m,n,variant.
  std::vector<std::string> Row(const std::string& start) {
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
      // A match at the start of the line only, and the first such row wins. End the prefix with a
      // comma: "TE,2" would also match a row for TE21.
      if (line.rfind(start, 0) != 0) continue;
      std::vector<std::string> fields;
      std::stringstream s(line);
      std::string field;
      while (std::getline(s, field, ',')) fields.push_back(field);
      // A row that ends in a comma yields no empty last field, so index only columns that the row
      // fills.
      return fields;
    }
    ADD_FAILURE() << "no row " << start << " in\n" << out.str();
    // Twelve empty fields keep the callers' indices, up to 11, within range after the failure is
    // recorded.
    return std::vector<std::string>(12);
  }
  TempDir scratch;
  // Must stay declared after scratch: members are initialised in order of declaration, and this
  // one reads scratch.path().
  fs::path dir = scratch.path();
  std::ostringstream out, err;
  // --modes and its value must stay the last two entries, because the bad-argument test cuts them
  // off with end() - 2.
  const std::vector<std::string> guide = {
      "--diameter",        "40",       "--frequency", "170",     "--cell-mm",
      "0.634920634920635", "--center", "31.5,31.5",   "--modes", "TE22,6 TE21,6 TE23,6"};
};

TEST_F(IntensityDecomposeTest, ImagesOfTheProgramsOwnMapsGiveBackTheMixture) {
  // A run's Distance of 60 is the plane z = -60, hence the sign change between Image and
  // --distances.
  std::vector<std::string> args = {Image(0, "a").string(), Image(60, "b").string(), "--distances=0,-60"};
  args.insert(args.end(), guide.begin(), guide.end());
  ASSERT_EQ(Decompose(args), 0) << err.str();
  const std::vector<std::string> xte = Row("TE,21,6,X,");
  // Columns count from 0: 6 is the power in W, 7 the power fraction, 8 the phase.
  EXPECT_NEAR(std::stod(xte[7]), 0.1, 1e-4);
  EXPECT_NEAR(std::stod(xte[8]), 40.0, 0.1);  // the phase boxes' difference, in degrees
  EXPECT_NEAR(std::stod(xte[6]), 0.1, 1e-4);  // W: the maps are of unit power, the images in (V/mm)^2
  EXPECT_NEAR(std::stod(Row("TE,22,6,O,")[7]), 0.9, 1e-4);
  EXPECT_NEAR(std::stod(Row("group,,,,,,")[7]), 0.9, 1e-4);  // the O and X of TE22,6 together
  EXPECT_LT(std::stod(Row("plane,,,,,,,,,,-60,")[11]), 1e-3);
  EXPECT_NE(err.str().find("converged after"), std::string::npos) << err.str();
}

TEST_F(IntensityDecomposeTest, BadArgumentsExit2AndUnreadableImagesExit1) {
  const std::string a = Image(0, "a").string();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } usage[] = {
      {{a, "--distances", "0"}, "two planes or more"},
      {{a, "--distances", "0,10"}, "2 distances need 2 images, not 1"},
      {{a, a, "--distances", "0,x"}, "--distances takes numbers"},
      {{a, a, a, a, "--distances", "0,10", "--xy", "--modes", "TE22-6"}, "'TE22-6' is not a mode name"},
      {{a, a, "--distances", "0,10", "--modes", "TE90,1"}, "TE90,1 does not propagate"},
      {{a, "b.txt", "--distances", "0,10"}, "'b.txt' is not a NumPy image"},
  };
  for (const auto& c : usage) {
    std::vector<std::string> args = c.args;
    // A case with its own --modes gets the guide without that pair, so that the value under test
    // is the only one given.
    if (std::find(args.begin(), args.end(), "--modes") == args.end())
      args.insert(args.end(), guide.begin(), guide.end());
    else
      args.insert(args.end(), guide.begin(), guide.end() - 2);
    EXPECT_EQ(Decompose(args), 2) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
  // A complex file is not an intensity image; a grid too small for the guide is refused.
  const std::string complexFile = (dir / "ote226a.ex.npy").string();
  // The complex file is the ex map that Image left beside a.npy, so it has the right 64 x 64 shape
  // and differs in its value type.
  std::vector<std::string> args = {a, complexFile, "--distances=0,10"};
  args.insert(args.end(), guide.begin(), guide.end());
  EXPECT_EQ(Decompose(args), 1);
  EXPECT_NE(err.str().find(complexFile + ": its values are '<c8', not float32"), std::string::npos) << err.str();
  // At 0.5 mm a cell, 64 cells cover 32 mm, less than the 40 mm diameter.
  args = {a,           a,     "--distances=0,10", "--diameter", "40",      "--frequency", "170",
          "--cell-mm", "0.5", "--center",         "31.5,31.5",  "--modes", "TE22,6"};
  EXPECT_EQ(Decompose(args), 1);
  EXPECT_NE(err.str().find("is larger than the 64 x 64 images"), std::string::npos) << err.str();
}

// In front of the open end: |sqrt(0.9) OTE22,6 + sqrt(0.1) e^{j 40 deg} XTE21,6|^2 radiated by the
// flanged model to z mm, on an N x N grid of 0.5 mm around the axis at the middle, as NAME.npy.
fs::path OutsideImage(const fs::path& dir, double z, int n, const std::string& name) {
  const double diameter = 40, frequency = 170, cell = 0.5;
  // Looks up the eigenvalue u of TEm,6; x picks the variant, false for the O mode and true for the
  // X mode. With no such row the result is a default GuideMode.
  const auto mode = [](int m, bool x) {
    for (const EigenRow& row : EigenRows(ModeFamily::TE))
      if (row.m == m && row.n == 6) return GuideMode{ModeFamily::TE, m, 6, row.u, x};
    return GuideMode{};
  };
  radiate::ApertureField f;
  f.n = 88;
  f.cellMm = cell;
  // 43.5 = (88 - 1) / 2, so the points run from -21.75 to 21.75 mm and take in the whole guide
  // radius of 20 mm.
  f.centerX = f.centerY = 43.5;
  f.frequencyGhz = frequency;
  f.ex.assign(88 * 88, 0.0);
  f.ey.assign(88 * 88, 0.0);
  for (const auto& [m, c] : {std::pair{mode(22, false), std::complex<double>(std::sqrt(0.9))},
                             std::pair{mode(21, true), std::polar(std::sqrt(0.1), 40.0 * kFullPi / 180)}}) {
    // The amplitudes depend on the mode and not on the point, so they are worked out once, outside
    // the loops.
    const ModeAmplitudes a = UnitPowerAmplitudes(m, diameter, frequency);
    for (int i = 0; i < 88; ++i) {
      for (int j = 0; j < 88; ++j) {
        const ModeFieldPoint p = UnitPowerModeField(m, a, diameter, frequency, (i - 43.5) * cell, (j - 43.5) * cell);
        f.ex[static_cast<std::size_t>(i * 88 + j)] += c * p.ex;
        f.ey[static_cast<std::size_t>(i * 88 + j)] += c * p.ey;
      }
    }
  }
  radiate::PlaneRequest request;
  request.zMm = z;
  request.padding = 3 * n;
  // std::get throws if the propagation returned its other alternative, which ends the test there.
  const radiate::FieldPlane plane =
      std::get<radiate::FieldPlane>(radiate::PropagateToPlane(f, radiate::ApertureModel::Flanged, request));
  std::vector<double> image(static_cast<std::size_t>(n * n));
  const double c = (n - 1) / 2.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Takes the nearest plane point, without interpolation, at the same offset in cells from the
      // centre. The index is not checked, so the plane must reach at least c cells to each side.
      const auto u = static_cast<std::size_t>(std::lround(i - c + plane.centerX));
      const auto v = static_cast<std::size_t>(std::lround(j - c + plane.centerY));
      const std::size_t at = u * static_cast<std::size_t>(plane.m) + v;
      image[static_cast<std::size_t>(i * n + j)] = std::norm(plane.ex[at]) + std::norm(plane.ey[at]);
    }
  }
  const fs::path path = dir / (name + ".npy");
  WriteRealNpy(path, image, n);
  return path;
}

TEST_F(IntensityDecomposeTest, ImagesInFrontOfTheOpenEndGiveBackTheMixture) {
  // 69.5 = (140 - 1) / 2 is the centre of the 140-point images made below.
  const std::vector<std::string> outside = {"--outside",   "flanged",   "--diameter", "40",
                                            "--frequency", "170",       "--cell-mm",  "0.5",
                                            "--center",    "69.5,69.5", "--modes",    "TE22,6 TE21,6"};
  std::vector<std::string> args = {OutsideImage(dir, 0, 140, "near").string(),
                                   OutsideImage(dir, 10, 140, "far").string(), "--distances=0,10"};
  args.insert(args.end(), outside.begin(), outside.end());
  ASSERT_EQ(Decompose(args), 0) << err.str();
  const std::vector<std::string> xte = Row("TE,21,6,X,");
  EXPECT_NEAR(std::stod(xte[7]), 0.1, 2e-3);
  EXPECT_NEAR(std::stod(xte[8]), 40.0, 0.5);
  EXPECT_NEAR(std::stod(Row("TE,22,6,O,")[7]), 0.9, 2e-3);
  EXPECT_LT(std::stod(Row("plane,,,,,,,,,,10,")[11]), 0.01);
  EXPECT_NE(err.str().find("radiated from the flanged aperture"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("% of the |E|^2 of"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("warning"), std::string::npos) << err.str();

  // Images no wider than the guide: at 25 mm the cone has left them, and the run says so.
  args = {OutsideImage(dir, 0, 84, "narrow0").string(), OutsideImage(dir, 25, 84, "narrow25").string(),
          "--distances=0,25"};
  args.insert(args.end(), outside.begin(), outside.end());
  // Third from the end is the value of --center, in front of --modes and its value. It becomes (84
  // - 1) / 2 = 41.5 for the smaller images.
  args[args.size() - 3] = "41.5,41.5";
  // The warning does not change the exit status: the run still ends with 0.
  EXPECT_EQ(Decompose(args), 0) << err.str();
  EXPECT_NE(err.str().find("warning: the images at 25 mm"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("the beam reaches beyond them"), std::string::npos) << err.str();

  // Bad uses exit 2 and name the option.
  const std::string a = args[0];
  for (const auto& [extra, message] :
       {std::pair<std::vector<std::string>, const char*>{{"--distances=0,-10", "--outside", "flanged"},
                                                         "--distances: with --outside the planes lie in front"},
        {{"--distances=0,10", "--outside", "flat"}, "--outside takes flanged or huygens"}}) {
    // Overwrites args, which is why the first path was copied into a beforehand.
    args = {a, a};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), guide.begin(), guide.end());
    EXPECT_EQ(Decompose(args), 2) << message;
    EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace tavora::cli
