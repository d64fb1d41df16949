// What refuses a run, and how a failed or stopped one leaves the files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "common/numtext.h"
#include "fieldmap/engine.h"
#include "fieldmap/fieldfile.h"
#include "fieldmap/fieldmap.h"
#include "fieldmap/formula.h"
#include "fieldmap_fixture.h"
#include "modemath/bessel.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora {
namespace {

using namespace fieldmap_testing;  // NOLINT(google-build-using-namespace): the tests' shared words
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Failures

TEST(CheckFieldRun, NamesTheCause) {
  struct Case {
    std::function<void(FieldRunInputs&)> change;
    const char* subject;  // the box a person must look at; empty for a refusal
    const char* message;
  };
  const Case cases[] = {
      {[](FieldRunInputs& in) { in.polarization = "TE"; }, "Polarization", "Polarization must be OTE, OTM, XTE or XTM"},
      {[](FieldRunInputs& in) { in.screenSize = 1.4; }, "Screen Size", "Screen Size must be 2 to 32768"},
      {[](FieldRunInputs& in) { in.screenSize = 32769; }, "Screen Size", "Screen Size must be 2 to 32768"},
      {[](FieldRunInputs& in) { in.m = -1; }, "Azimuthal Mode Number",
       "Azimuthal Mode Number must be a whole number from 0"},
      {[](FieldRunInputs& in) { in.m = 1.5; }, "Azimuthal Mode Number",
       "Azimuthal Mode Number must be a whole number from 0"},
      {[](FieldRunInputs& in) { in.n = INFINITY; }, "Radial Mode Number", "Radial Mode Number is out of range"},
      {[](FieldRunInputs& in) { in.u = 0; }, "Eigen Value Umn", "Eigen Value Umn must not be 0"},
      {[](FieldRunInputs& in) { in.u = 101; }, "Eigen Value Umn", "Eigen Value Umn must be above 0 and at most 100"},
      {[](FieldRunInputs& in) { in.frequencyGHz = 0; }, "Frequency", "Frequency must not be 0"},
      {[](FieldRunInputs& in) { in.frequencyGHz = -10; }, "Frequency", "Frequency must be a positive number"},
      {[](FieldRunInputs& in) { in.diameterMm = 0; }, "Real WG Diameter", "Real WG Diameter must be a positive number"},
      {[](FieldRunInputs& in) { in.radius = INFINITY; }, "WG Radius", "WG Radius is out of range"},
      {[](FieldRunInputs& in) { in.radius = -2; }, "WG Radius", "WG Radius must be positive"},
      {[](FieldRunInputs& in) { in.centerY = -INFINITY; }, "WG Center Y", "WG Center Y is out of range"},
      {[](FieldRunInputs& in) { in.phaseCos = NAN; }, "Phase", "Phase and Distance give no phase factor"},
      {[](FieldRunInputs& in) { in.fileNameText = "ab"; }, "File Name",
       "File Name must have at least three characters"},
      {[](FieldRunInputs& in) { in.radius = 0; }, "WG Radius",
       "WG Radius must not be 0 with the centre on a grid point"},
      {[](FieldRunInputs& in) { in.frequencyGHz = 5.5; }, "",
       "The mode is cut off at this Frequency and Real WG Diameter"},
      {[](FieldRunInputs& in) { in.m = 3; }, "Eigen Value Umn",
       "Eigen Value Umn must be above the Azimuthal Mode Number"},
      // A wave guide far below the wavelength: A_E = C u S / D beyond single precision,
      // and A_Z, divided by D * D = 0, not finite.
      {[](FieldRunInputs& in) {
         in.diameterMm = 1e-40;
         in.frequencyGHz = 1e43;
       },
       "", "The field amplitude is too large for single precision"},
      {[](FieldRunInputs& in) {
         in.diameterMm = 1e-300;
         in.frequencyGHz = 1e303;
       },
       "", "The field amplitude is too large for single precision"},
  };
  for (const Case& c : cases) {
    FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 5);  // centre (2, 2) on a grid point
    c.change(in);
    const std::optional<Failure> failure = CheckFieldRun(in);
    ASSERT_TRUE(failure) << c.message;
    EXPECT_EQ(failure->message, c.message);
    EXPECT_EQ(failure->subject, c.subject) << c.message;
    EXPECT_EQ(failure->kind, *c.subject ? FailureKind::Input : FailureKind::Refused) << c.message;
  }
  EXPECT_EQ(CheckFieldRun(Inputs("OTE", 1, kTe11, 10, 5)), std::nullopt);
  FieldRunInputs offCentre = Inputs("OTE", 1, kTe11, 10, 6);  // centre (2.5, 2.5)
  offCentre.radius = 0;
  EXPECT_EQ(CheckFieldRun(offCentre), std::nullopt);
  // TM: J_20(5) is the seed 0 and J_21(5) has no value.
  EXPECT_EQ(CheckFieldRun(Inputs("OTM", 20, 5, 60, 5)).value_or(Failure{}).message,
            "Eigen Value Umn is too small for the Azimuthal Mode Number");
  // TM, m = 0: C = -sqrt(1 / pi) / (u J_1(u)), and J_1 of so small an argument is 0.
  EXPECT_EQ(CheckFieldRun(Inputs("XTM", 0, 1e-21, 10, 5)).value_or(Failure{}).message,
            "The mode constant is not finite for this Eigen Value Umn");
}

TEST(FieldRun, BadInputWritesNothing) {
  TempDir dir;
  FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 5);
  in.fileNameText = "ab";
  const RunOutput run = RunIn(dir.path(), in);
  EXPECT_FALSE(run.result.ok);
  EXPECT_EQ(run.result.error, "File Name must have at least three characters");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The free-space check asks for the most a run can write: never less than the files it
// writes, whatever the mode, phase and geometry, and not wildly more.
TEST(FieldRun, OutputBytesBoundTheFiles) {
  FieldRunInputs offCentre = Inputs("XTE", 20, kTe201, 100, 40, 30);
  offCentre.centerX = 3;
  offCentre.radius = 30;
  for (const FieldRunInputs& in : {Inputs("OTE", 1, kTe11, 10, 64, 45), Inputs("OTM", 1, 3.83170597020751, 15, 33, 17),
                                   Inputs("OTE", 20, kTe201, 100, 64), offCentre}) {
    TempDir dir;
    ASSERT_TRUE(RunIn(dir.path(), in).result.ok);
    std::uintmax_t written = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) written += fs::file_size(e.path());
    EXPECT_GE(FieldRunOutputBytes(in), written) << in.polarization << " m=" << in.m;
    EXPECT_LE(FieldRunOutputBytes(in), 2 * written) << in.polarization << " m=" << in.m;
  }
}

// Each field file's inode: a file that was replaced has a new one.
std::map<std::string, ino_t> Inodes(const fs::path& dir) {
  std::map<std::string, ino_t> inodes;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) == 0) inodes[e.path().filename().string()] = st.st_ino;
  }
  return inodes;
}

// A file that cannot be created stops the run there, and none of its files is published:
// the previous set of the name stays whole, never a mix of two runs.
TEST(FieldRun, UnwritableFileLeavesThePreviousSetWhole) {
  TempDir dir;
  const RunOutput before = RunIn(dir.path(), Inputs("OTE", 1, kTe11, 10, 9));
  ASSERT_TRUE(before.result.ok);
  fs::permissions(dir.path() / "abc.hx", fs::perms::owner_read);  // refused even to root
  const RunOutput run = RunIn(dir.path(), Inputs("OTE", 1, kTe11, 10, 9, 45));
  EXPECT_FALSE(run.result.ok);
  EXPECT_EQ(run.result.error, "Cannot write " + (dir.path() / "abc.hx").string() + ": Permission denied");
  EXPECT_TRUE(run.result.files.empty());
  EXPECT_THAT(Names(dir.path()), ElementsAre("abc.ex", "abc.ey", "abc.hx", "abc.hy", "abc.hz"));
  for (const auto& [ext, lines] : before.files) EXPECT_EQ(Lines(ReadFile(dir.path() / ("abc." + ext))), lines) << ext;
}

// A write that fails part way (here the file-size limit, as a full disk would) publishes
// nothing, leaves no temporary, keeps the previous files and names the file at fault.
TEST(FieldRun, FailedWriteLeavesNoTruncatedFile) {
  TempDir dir;
  const FieldRunInputs in = Inputs("OTE", 20, kTe201, 100, 64);
  // The HX file holds smaller numbers in longer texts than EY: a file-size limit between
  // the two sizes lets EX and EY through and stops HX part way.
  const RunOutput unlimited = RunIn(dir.path(), in);
  ASSERT_TRUE(unlimited.result.ok);
  const auto eySize = fs::file_size(dir.path() / "abc.ey"), hxSize = fs::file_size(dir.path() / "abc.hx");
  ASSERT_LT(eySize + 1000, hxSize);
  ASSERT_LE(fs::file_size(dir.path() / "abc.ex"), eySize);
  const std::map<std::string, ino_t> previous = Inodes(dir.path());

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limit = saved;
  limit.rlim_cur = (eySize + hxSize) / 2;
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Value slot;
  FieldRunObserver quiet;
  const FieldRunResult result = RunFieldMaps(in, slot, quiet, dir.path(), 4);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Cannot write " + (dir.path() / "abc.hx").string() + ": File too large");
  EXPECT_TRUE(result.files.empty());
  EXPECT_EQ(Inodes(dir.path()), previous);  // the same five files, none replaced
}

// The same while the last four files are written side by side: the one file that outgrows
// the limit stops the run there, before the last generator has reported its end, and the
// error names it.
TEST(FieldRun, FailedWriteAmongFilesWrittenTogether) {
  TempDir dir;
  const FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 240);
  const RunOutput unlimited = RunIn(dir.path(), in);
  ASSERT_TRUE(unlimited.result.ok);
  std::vector<std::pair<std::uintmax_t, fs::path>> sizes;
  for (const fs::path& p : unlimited.result.files) sizes.emplace_back(fs::file_size(p), p);
  std::sort(sizes.begin(), sizes.end());
  const fs::path largest = sizes.back().second;
  ASSERT_NE(largest.extension(), ".ex") << "the largest file is one of those written together";
  ASSERT_LT(sizes[3].first + 1000, sizes[4].first);
  const std::map<std::string, ino_t> previous = Inodes(dir.path());

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limit = saved;
  limit.rlim_cur = (sizes[3].first + sizes[4].first) / 2;
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Value slot;
  Events events;
  const FieldRunResult result = RunFieldMaps(in, slot, events, dir.path(), fieldmap::kFilesTogetherThreads);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Cannot write " + largest.string() + ": File too large");
  EXPECT_THAT(events.log, ::testing::Not(::testing::Contains("end CalcOteHz")));
  EXPECT_TRUE(result.files.empty());
  EXPECT_EQ(Inodes(dir.path()), previous);
}

// An observer that throws mid-run: the exception reaches the caller once the helpers have
// stopped, and nothing of the run is left behind.
TEST(FieldRun, ObserverExceptionLeavesNoPartialFile) {
  struct Throws : FieldRunObserver {
    void ColumnDone(const GeneratorSpec& g, double percent) override {
      if (g.component == Component::EY && percent > 50) throw std::runtime_error("stop");
    }
  };
  TempDir dir;
  Throws observer;
  Value slot;
  EXPECT_THROW(RunFieldMaps(Inputs("OTE", 1, kTe11, 10, 200), slot, observer, dir.path(), 8), std::runtime_error);
  EXPECT_THAT(Names(dir.path()), ElementsAre());
}

}  // namespace
}  // namespace tavora
