// The values of a run beyond its field files: the record, the unit-power check and the
// exports, each held against the field files themselves.
#include "fieldrecord/fieldrecord.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>

#include "common/atomicfile.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/unitpower.h"
#include "fieldrecord_fixture.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora {
namespace {

using namespace fieldrecord_testing;  // NOLINT(google-build-using-namespace): the tests' shared words
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// The record

TEST(FieldRunRecorder, HoldsTheFieldFilesValuesAndPassesProgressOn) {
  TempDir dir;
  const FieldRunInputs in = Inputs("OTM", 1, kTm11, 15, 24, -45);
  Counting counting;
  const Recorded r = Record(in, dir.path(), counting);
  ASSERT_TRUE(r.result.ok) << r.result.error;
  ASSERT_TRUE(r.complete);
  EXPECT_EQ(counting.started, 5);
  EXPECT_EQ(counting.columns, 5 * 24);
  EXPECT_EQ(counting.finished, 5);
  ASSERT_EQ(r.record.size, 24);
  ASSERT_EQ(r.record.components.size(), 5u);
  EXPECT_EQ(r.record.inputs.polarization, "OTM");
  EXPECT_EQ(r.record.inputs.phaseSin, in.phaseSin);
  const Component order[] = {Component::EX, Component::EY, Component::EZ, Component::HX, Component::HY};
  for (std::size_t c = 0; c < 5; ++c) {
    const FieldComponentGrid& grid = r.record.components[c];
    ASSERT_EQ(grid.component, order[c]);
    const auto file = FieldFileValues(dir.path() / ("abc." + LowerCode(grid.component)), 24);
    ASSERT_EQ(file.size(), grid.values.size());
    int imaginary = 0;
    for (std::size_t k = 0; k < file.size(); ++k) {
      ASSERT_EQ(Bits(grid.values[k].real()), Bits(file[k].real())) << c << " " << k;
      ASSERT_EQ(Bits(grid.values[k].imag()), Bits(file[k].imag())) << c << " " << k;
      imaginary += file[k].imag() != 0.0f;
    }
    EXPECT_GT(imaginary, 100);
    EXPECT_EQ(r.record.At(grid, 3, 20), file[3 * 24 + 20]);
  }

  // Too large to keep: nothing recorded, the progress and the files as without a recorder.
  TempDir small;
  Counting again;
  const Recorded none = Record(in, small.path(), again, 23);
  ASSERT_TRUE(none.result.ok);
  EXPECT_FALSE(none.complete);
  EXPECT_TRUE(none.record.components.empty());
  EXPECT_EQ(again.columns, 5 * 24);
  EXPECT_EQ(ReadFile(small.path() / "abc.ez"), ReadFile(dir.path() / "abc.ez"));
}

TEST(FieldRunRecord, NamesAndPaths) {
  FieldRunRecord r;
  r.inputs = Inputs("OTE", 1, kTe11, 10, 16, 30);
  EXPECT_EQ(r.ModeName(), "OTE11");
  r.inputs.m = 22;
  r.inputs.n = 6;
  EXPECT_EQ(r.ModeName(), "OTE22,6");
  EXPECT_NEAR(r.PhaseDegrees(), 30, 1e-12);
  EXPECT_EQ(r.CellMm(), 30 / 15.0);

  EXPECT_EQ(RunFilePath("ote11.pfc", "png", "/w"), fs::path("/w/ote11.png"));
  EXPECT_EQ(RunFilePath("/a/xtm02run.pfc", "vti", "/w"), fs::path("/a/xtm02run.vti"));
  r.inputs.fileNameText = "ote226.pfc";
  EXPECT_EQ(VtiFilePath(r.inputs, "out"), fs::path("out/ote226.vti"));
  EXPECT_EQ(NpyFilePath(r.inputs, Component::HZ, "out"), fs::path("out/ote226.hz.npy"));
}

// ---------------------------------------------------------------------------------------
// The unit-power check

TEST(UnitPower, NearOneOnAFineGridWarnsWhenCoarseOrOffTheScreen) {
  struct Case {
    FieldRunInputs in;
    bool ok;
    const char* says;
  };
  FieldRunInputs offScreen = Inputs("OTE", 1, kTe11, 10, 128);
  offScreen.centerX = 40;  // the circle of radius 63.5 leaves the grid on the left
  const Case cases[] = {
      {Inputs("OTE", 1, kTe11, 10, 128), true, "(within 1%)"},
      {Inputs("OTM", 1, kTm11, 15, 128, 60), true, "(within 1%)"},  // the phase does not change the power
      {Inputs("XTE", 20, kTe201, 100, 24), false, "the grid is too coarse for m = 20"},
      {offScreen, false, "the guide does not fit inside the screen"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Recorded r = Record(c.in, dir.path());
    ASSERT_TRUE(r.complete) << r.result.error;
    const UnitPowerCheck check = CheckUnitPower(r.record);
    EXPECT_EQ(check.ok, c.ok) << c.in.polarization << " m=" << c.in.m << ": " << check.text;
    EXPECT_EQ(check.ok, std::fabs(check.power - 1) <= 0.01) << check.power;
    EXPECT_EQ(check.text.rfind("unit power: ", 0), 0u) << check.text;
    EXPECT_NE(check.text.find(c.says), std::string::npos) << check.text;
  }
}

// The sum made as the columns stream by is the record's, bit for bit, for both families
// (their components come in different orders) and on a grid whose columns come in blocks;
// so is the sum a run for an observer that wants no values makes in its one pass, on one
// thread and on several (its terms come in blocks from every thread, and are added in grid
// order).
TEST(UnitPower, StreamedSumIsTheRecordsSum) {
  FieldRunInputs leavesTheGrid = Inputs("XTE", 1, kTe11, 10, 40, 20);
  leavesTheGrid.centerX = 3.25;  // only part of the guide, and off the half cells
  for (const FieldRunInputs& in : {Inputs("OTE", 1, kTe11, 10, 64, 30), Inputs("XTM", 1, kTm11, 15, 97, 60),
                                   Inputs("OTE", 20, kTe201, 100, 24), leavesTheGrid}) {
    // Outermost, the sum has the run write EX and EY into its grids; inside the recorder it
    // copies them from the recorder's.
    for (const bool sumOutside : {true, false}) {
      TempDir dir;
      FieldRunRecord record;
      Counting counting;
      std::optional<UnitPowerSum> sum;
      std::optional<FieldRunRecorder> recorder;
      if (sumOutside) {
        recorder.emplace(in, counting, record);
        sum.emplace(in, *recorder);
      } else {
        sum.emplace(in, counting);
        recorder.emplace(in, *sum, record);
      }
      FieldRunObserver& outer = sumOutside ? static_cast<FieldRunObserver&>(*sum) : *recorder;
      Value slot;
      ASSERT_TRUE(RunFieldMaps(in, slot, outer, dir.path(), 3).ok);
      ASSERT_TRUE(recorder->Complete());
      ASSERT_TRUE(sum->Power().has_value()) << in.polarization;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*sum->Power()), std::bit_cast<std::uint64_t>(UnitPower(record)))
          << in.polarization << (sumOutside ? " outside: " : " inside: ") << *sum->Power() << " against "
          << UnitPower(record);
      EXPECT_EQ(counting.columns, 5 * *GridLastIndex(in.screenSize) + 5);  // the reports go on
      if (!sumOutside) continue;
      for (const unsigned threads : {1u, 4u, 9u}) {
        TempDir plainDir;
        Counting plain;
        Value plainSlot;
        const FieldRunResult result = RunFieldMaps(in, plainSlot, plain, plainDir.path(), threads);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_TRUE(result.unitPower.has_value()) << in.polarization;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*result.unitPower), std::bit_cast<std::uint64_t>(UnitPower(record)))
            << in.polarization << " in one pass on " << threads << " threads: " << *result.unitPower << " against "
            << UnitPower(record);
        EXPECT_EQ(plain.columns, 5 * *GridLastIndex(in.screenSize) + 5);
        EXPECT_EQ(plainSlot, slot);
      }
    }
  }
  // A grid above the limit is not summed.
  TempDir dir;
  const FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 16);
  FieldRunObserver quiet;
  UnitPowerSum sum(in, quiet, 8);
  Value slot;
  ASSERT_TRUE(RunFieldMaps(in, slot, sum, dir.path(), 1).ok);
  EXPECT_FALSE(sum.Power());
}

// The check's text is the same under a comma-decimal locale, and a grid with no point inside
// the guide says so instead of printing nan.
TEST(UnitPower, TextIsLocaleFreeAndNeverNan) {
  const FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 64);
  const std::string plain = CheckUnitPower(0.99712, in, 64).text;
  EXPECT_EQ(plain, "unit power: 0.9971 (within 1%)");
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(CheckUnitPower(0.99712, in, 64).text, plain);
    EXPECT_NE(CheckUnitPower(0.5, in, 64).text.find("0.5000 (off by 50.0%)"), std::string::npos);
    std::setlocale(LC_NUMERIC, "C");
  } else {
    ADD_FAILURE() << "the de_DE.UTF-8 locale is missing (scripts/setup.sh makes it)";
  }
  FieldRunInputs nowhere = in;
  nowhere.radius = 0;  // and the centre between the grid points
  EXPECT_EQ(CheckUnitPower(std::nan(""), nowhere, 64).text,
            "unit power: not checked (no grid point lies inside the guide: take a larger WG Radius)");
  nowhere.radius = 0.71;  // (31, 31) is 0.7071 from the centre
  EXPECT_EQ(CheckUnitPower(0, nowhere, 64).text.find("not checked"), std::string::npos);
}

}  // namespace
}  // namespace tavora
