// tavora-calc radiate as a user runs it: the files it reads and writes, the table it prints,
// its exit status for bad arguments and unreadable files.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/radiate.h"
#include "fieldrecord/npyread.h"
#include "fieldrecord/vtiread.h"
#include "radiate/aperturefixture.h"
#include "radiate/planefiles.h"
#include "support/scratch.h"

namespace tavora::radiate {
namespace {

using tavora::testing::ReadFile;
using tavora::testing::TempDir;

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the command in this process with string streams in place of the terminal, so a test can
// check the table (out) and the messages (err) separately. The arguments start at the first input
// file, with no program name before it.
Outcome RunRadiate(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = cli::RunRadiateCommand(args, out, err);
  return {status, out.str(), err.str()};
}

// The TE11 aperture's E and H written as a plane at distance 0 (as the exports write them).
void WriteAperture(const std::filesystem::path& base) {
  // The guide's 18 mm lie across 30 cells, so a cell is 18 / 30 = 0.6 mm, and the axis of the
  // 32-point grid is at (32 - 1) / 2 = 15.5. The tests below pass these numbers as --cell-mm and
  // --center; change them together.
  const ApertureField a = testing::SampledMode(testing::Mode(ModeFamily::TE, 1, 1), 18.0, 30.0, 32, 30);
  FieldPlane e;
  e.m = a.n;
  e.cellMm = a.cellMm;
  e.ex = a.ex;
  e.ey = a.ey;
  // A sampled mode holds only transverse components, so the plane's E_z is filled with zeros to
  // the same length.
  e.ez.assign(a.ex.size(), 0.0);
  ASSERT_FALSE(WritePlaneNpy(e, base));
  FieldPlane h = e;
  // A plane has no slots for H, so HX and HY travel in those of EX and EY and come out under the E
  // suffixes.
  h.ex = a.hx;
  h.ey = a.hy;
  std::filesystem::path hb = base;
  // += extends the file name itself (te11 becomes te11.h), which keeps this second write from
  // replacing the E files already at base. The renames then give the two grids their .hx.npy and
  // .hy.npy names.
  hb += ".h";
  ASSERT_FALSE(WritePlaneNpy(h, hb));
  std::filesystem::rename(hb.string() + ".ex.npy", base.string() + ".hx.npy");
  std::filesystem::rename(hb.string() + ".ey.npy", base.string() + ".hy.npy");
}

TEST(RadiateCommand, WritesPlanesAndTheFarFieldThatReadBack) {
  TempDir dir;
  const std::string b = (dir.path() / "te11").string();
  WriteAperture(b);
  const std::string center = "--center=15.5,15.5", cell = "--cell-mm=0.6";
  for (const char* model : {"flanged", "huygens"}) {
    std::vector<std::string> args = {
        b + ".ex.npy", b + ".ey.npy", "--frequency", "30",     cell,          center,
        "--model",     model,         "--z",         "0,12.5", "--far-field", "--polar",
        "--phi",       "0,90,180",    "--padding",   "64",     "--out",       (dir.path() / model).string()};
    // The Huygens model needs H as well. The files go in behind the two E files and before the
    // first option, giving the order ex, ey, hx, hy; the second index is 3 because the first
    // insertion has already moved the options along.
    if (std::string(model) == "huygens") {
      args.insert(args.begin() + 2, b + ".hx.npy");
      args.insert(args.begin() + 3, b + ".hy.npy");
    }
    const Outcome o = RunRadiate(args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(std::string(ApertureModelName(std::string(model) == "flanged" ? ApertureModel::Flanged
                                                                                       : ApertureModel::Huygens))),
              std::string::npos);
    EXPECT_NE(o.out.find("plane,12.5,64,0.6,"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("far-field,"), std::string::npos) << o.out;
    // The plane reads back as decompose and radiate read a .vti: its spacing, origin and values.
    VtiTransverseField v;
    std::string error;
    ASSERT_TRUE(ReadVtiTransverseField(dir.path() / (std::string(model) + ".z12.5mm.vti"), v, error)) << error;
    EXPECT_EQ(v.n, 64);
    EXPECT_DOUBLE_EQ(v.spacingMm, 0.6);
    // Padding 32 points to 64 puts (64 - 32) / 2 = 16 cells before the aperture, so the axis moves
    // from 15.5 to 31.5 and the first sample lies at -31.5 * 0.6 = -18.9 mm.
    EXPECT_NEAR(v.originXMm, -(15.5 + 16) * 0.6, 1e-12);
    const std::string csv = ReadFile(dir.path() / (std::string(model) + ".farfield.csv"));
    EXPECT_NE(csv.find("theta_deg,phi_deg,re_e_theta_v,im_e_theta_v,re_e_phi_v,im_e_phi_v,directivity_dbi\n"),
              std::string::npos);
    // The polar plot: one curve a cut, 180 degrees drawn as the left half of 0, titled with the model.
    const std::string svg = ReadFile(dir.path() / (std::string(model) + ".farfield.svg"));
    EXPECT_NE(svg.find("Far field, " +
                       std::string(ApertureModelName(std::string(model) == "flanged" ? ApertureModel::Flanged
                                                                                     : ApertureModel::Huygens))),
              std::string::npos);
    std::size_t curves = 0;
    for (std::size_t at = svg.find("stroke-width=\"1.5\""); at != std::string::npos;
         at = svg.find("stroke-width=\"1.5\"", at + 1)) {
      ++curves;
    }
    // Three angles were asked for, but 0 and 180 share one curve and 90 has the other. The count
    // relies on the curves alone being drawn with this stroke width.
    EXPECT_EQ(curves, 2u);
  }
  // The flanged plane at 0 is the aperture again, through the .vti.
  VtiTransverseField v;
  std::string error;
  ASSERT_TRUE(ReadVtiTransverseField(dir.path() / "flanged.z0mm.vti", v, error)) << error;
  NpyGrid ex;
  ASSERT_TRUE(ReadNpyGrid(b + ".ex.npy", ex, error));
  // The same 16-cell shift applies on both axes: aperture point (10, 15) is point (26, 31) of the
  // padded plane.
  EXPECT_NEAR(std::abs(v.ex[At(16 + 10, 16 + 15, 64)] - ex.values[At(10, 15, 32)]), 0.0, 1e-6);
}

TEST(RadiateCommand, BadArgumentsAndUnreadableFiles) {
  TempDir dir;
  const std::string b = (dir.path() / "te11").string();
  WriteAperture(b);
  // Neither --z nor --far-field is given here, so the case that adds nothing is the one that asks
  // for no output at all.
  const std::vector<std::string> base = {b + ".ex.npy", b + ".ey.npy", "--frequency",       "30",
                                         "--cell-mm",   "0.6",         "--center=15.5,15.5"};
  struct Case {
    std::vector<std::string> extra;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{}, 2, "give --z"},
      {{"--z=-1"}, 2, "--z takes distances of 0 or more mm"},
      {{"--z", "1", "--model", "huygens"}, 2, "needs HX and HY"},
      {{"--z", "1", "--model", "wide"}, 2, "--model is flanged or huygens"},
      {{"--z", "1", "--padding", "16"}, 2, "the padded grid must have from 32"},
      {{"--far-field", "--theta-step", "0"}, 2, "step of theta"},
      {{"--z", "1", "--polar"}, 2, "--polar plots the far field"},
      {{"--z", "1", "--export", "png"}, 2, "--export is vtk or npy"},
      {{"--z", "1", "--band-limit", "yes"}, 2, "--band-limit is on or off"},
      {{"--z", "1", "--out", (dir.path() / "missing" / "r").string()}, 1, "missing"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // A case expecting status 1 brings its own --out, in a directory that does not exist. The
    // others get a usable one, so that only the argument under test can be at fault.
    if (c.status != 1) args.insert(args.end(), {"--out", (dir.path() / "r").string()});
    const Outcome o = RunRadiate(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
  const Outcome missing = RunRadiate(
      {b + ".nope.ex.npy", b + ".ey.npy", "--frequency", "30", "--cell-mm", "0.6", "--center=15.5,15.5", "--z", "1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nope"), std::string::npos) << missing.err;
}

TEST(RadiateCommand, SaysWhatTheBandLimitDropsAndKeepsEveryWaveWhenTurnedOff) {
  // TE11 five wavelengths across radiates to wide angles: at 20 mm the chosen window drops a
  // share of the power and says so; turned off, nothing is dropped and the power is all there.
  TempDir dir;
  const std::string b = (dir.path() / "te11").string();
  WriteAperture(b);
  const std::vector<std::string> base = {b + ".ex.npy", b + ".ey.npy",        "--frequency", "30", "--cell-mm",
                                         "0.6",         "--center=15.5,15.5", "--z",         "20"};
  // No --padding is given, so the command chooses the window itself, and the first run leaves
  // --band-limit out to test the default.
  std::vector<std::string> on = base, off = base;
  on.insert(on.end(), {"--out", (dir.path() / "on").string()});
  off.insert(off.end(), {"--band-limit", "off", "--out", (dir.path() / "off").string()});
  const Outcome limited = RunRadiate(on), full = RunRadiate(off);
  ASSERT_EQ(limited.status, 0) << limited.err;
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_NE(limited.err.find("the band limit dropped"), std::string::npos) << limited.err;
  EXPECT_NE(limited.err.find("% of the propagating power"), std::string::npos) << limited.err;
  EXPECT_EQ(full.err.find("the band limit dropped"), std::string::npos) << full.err;
  // The power column: what the limited plane carries is less than the full spectrum's.
  const auto power = [](const std::string& table) {
    // Reads the last column but one of the row for 20 mm: end is the row's last comma, and the
    // number lies between it and the comma before. A column added after the power would shift what
    // is read.
    const std::size_t row = table.find("plane,20,");
    const std::size_t end = table.rfind(',', table.find('\n', row));
    return std::stod(table.substr(table.rfind(',', end - 1) + 1, end - table.rfind(',', end - 1) - 1));
  };
  EXPECT_LT(power(limited.out), power(full.out) * (1 - 1e-4));
}

}  // namespace
}  // namespace tavora::radiate
