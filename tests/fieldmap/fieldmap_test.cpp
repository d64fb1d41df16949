#include "fieldmap/fieldmap.h"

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
#include "fieldmap/formula.h"
#include "fieldmap_fixture.h"
#include "modemath/bessel.h"
#include "support/fieldruns.h"
#include "support/scratch.h"

namespace tavora {
namespace {

using namespace fieldmap_testing;  // NOLINT(google-build-using-namespace): the tests' shared words
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ---------------------------------------------------------------------------------------
// Names, sizes, table

TEST(GridLastIndex, RoundsHalvesToEvenWithin16Bits) {
  struct Case {
    double screen;
    std::optional<int> a;
  };
  const Case cases[] = {{64, 63},
                        {64.4, 63},
                        {63.5, 62},
                        {62.5, 62},
                        {64.5, 64},
                        {2, 1},
                        {1.4, 0},
                        {32768, 32767},
                        {32768.4, 32767},
                        {32768.5, std::nullopt},
                        {-32767, -32768},
                        {-32768, std::nullopt},
                        {NAN, std::nullopt},
                        {INFINITY, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(GridLastIndex(c.screen), c.a) << c.screen;
}

TEST(GeneratorsOf, RunOrderComponentsAndColours) {
  const auto names = [](std::string_view pol) {
    std::vector<std::string> out;
    for (const GeneratorSpec& g : GeneratorsOf(pol)) {
      out.push_back(std::string(g.name) + " " + std::string(ComponentCode(g.component)));
    }
    return out;
  };
  EXPECT_THAT(names("OTE"),
              ElementsAre("CalcOteEx EX", "CalcOteEy EY", "CalcOteHx HX", "CalcOteHy HY", "CalcOteHz HZ"));
  EXPECT_THAT(names("XTE"),
              ElementsAre("CalcXteEx EX", "CalcXteEy EY", "CalcXteHx HX", "CalcXteHy HY", "CalcXteHz HZ"));
  EXPECT_THAT(names("OTM"),
              ElementsAre("CalcOtmEx EX", "CalcOtmEy EY", "CalcOtmEz EZ", "CalcOtmHx HX", "CalcOtmHy HY"));
  EXPECT_THAT(names("XTM"),
              ElementsAre("CalcXtmEx EX", "CalcXtmEy EY", "CalcXtmEz EZ", "CalcXtmHx HX", "CalcXtmHy HY"));
  EXPECT_TRUE(GeneratorsOf("ote").empty());
  EXPECT_TRUE(GeneratorsOf("").empty());
  const Rgb colours[] = {{255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {0, 255, 0}, {0, 0, 255}};
  for (std::string_view pol : {"OTE", "OTM", "XTE", "XTM"}) {
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(GeneratorsOf(pol)[k].colour, colours[k]) << pol << k;
  }
}

// A generator finds its formula by its own row, so a copy of it finds the same one.
TEST(FormulaOf, ACopiedGeneratorHasTheSameRow) {
  struct Case {
    const char* pol;
    std::size_t k;
    fieldmap::FormulaRow row;
  };
  using enum fieldmap::Amplitude;
  using enum fieldmap::Angular;
  using enum fieldmap::Combination;
  const Case cases[] = {
      {"OTE", 0, {E, Sin, MinusT1MinusT2, false}}, {"OTE", 4, {Z, Cos, Product, true}},
      {"OTM", 2, {Z, Sin, Product, true}},         {"XTE", 2, {H, Sin, T2MinusT1, false}},
      {"XTE", 4, {Z, Sin, MinusProduct, true}},    {"XTM", 3, {H, Sin, T1PlusT2, false}},
  };
  for (const Case& c : cases) {
    const GeneratorSpec copy = GeneratorsOf(c.pol)[c.k];
    EXPECT_EQ(fieldmap::FormulaOf(copy), c.row) << copy.name;
  }
  for (std::string_view pol : {"OTE", "OTM", "XTE", "XTM"}) {
    for (const GeneratorSpec& g : GeneratorsOf(pol)) {
      const std::vector<GeneratorSpec> copies(3, g);
      for (const GeneratorSpec& copy : copies) EXPECT_EQ(&fieldmap::FormulaOf(copy), &fieldmap::FormulaOf(g)) << g.name;
      const bool longitudinal = g.component == Component::EZ || g.component == Component::HZ;
      EXPECT_EQ(fieldmap::FormulaOf(g).longitudinal, longitudinal) << g.name;
    }
  }
}

TEST(FieldFilePath, ReplacesTheLastThreeCharactersByTheCode) {
  EXPECT_EQ(FieldFilePath("abc.pfc", Component::EX, "/w"), fs::path("/w/abc.ex"));
  EXPECT_EQ(FieldFilePath("abc.pfc", Component::HZ, ""), fs::path("abc.hz"));
  EXPECT_EQ(FieldFilePath("/data/ote11.pfc", Component::EZ, "/w"), fs::path("/data/ote11.ez"));
  EXPECT_EQ(FieldFilePath("sub/x.PFC", Component::HY, "/w"), fs::path("/w/sub/x.hy"));
  // Characters, not bytes.
  EXPECT_EQ(FieldFilePath("\xE6\xB3\xA2.\xC3\xA4\xC3\xB6\xC3\xBC", Component::EY, ""), fs::path("\xE6\xB3\xA2.ey"));
}

// ---------------------------------------------------------------------------------------
// Constants

TEST(ModeConstants, WorkedExamples) {
  struct Case {
    const char* pol;
    double m, u, f;
    double k0, q, c, ae, ah, az;
    double relTol;  // the examples give 7 or 4 significant digits
  };
  const Case cases[] = {
      {"OTE", 1, kTe11, 10, 0.2095845, 0.8105557, 1.094308, 1.174012, 0.002524203, 0.003647692, 6e-7},
      {"OTE", 0, kTe01, 15, 0.3143768, 0.5828905, -0.6271916, -1.187491, -0.001836057, -0.005118935, 6e-7},
      {"OTM", 0, kTm01, 10, 0.2096, 0.6441, -0.4519, -0.5645, -0.002325, -1.341, 6e-4},
      {"XTM", 1, kTm11, 15, 0.3144, 0.5829, -0.5170, -0.9789, -0.004455, -2.729, 6e-4},
  };
  for (const Case& c : cases) {
    const ModeConstants k = ConstantsOf(Inputs(c.pol, c.m, c.u, c.f, 5));
    SCOPED_TRACE(std::string(c.pol) + " m=" + std::to_string(c.m));
    EXPECT_NEAR(k.k0, c.k0, c.relTol * std::fabs(c.k0));
    EXPECT_NEAR(k.q, c.q, c.relTol * std::fabs(c.q));
    EXPECT_NEAR(k.c, c.c, c.relTol * std::fabs(c.c));
    EXPECT_NEAR(k.ae, c.ae, c.relTol * std::fabs(c.ae));
    EXPECT_NEAR(k.ah, c.ah, c.relTol * std::fabs(c.ah));
    EXPECT_NEAR(k.az, c.az, c.relTol * std::fabs(c.az));
  }
  double j1 = 0;
  ASSERT_TRUE(BesselJ(1, kTe11, j1));
  EXPECT_NEAR(j1, 0.5818652, 5e-8);
}

// The two "1 / pi" and "2 / pi" of the mode constants are the doubles of the decimal pi.
TEST(ModeConstants, DecimalPiQuotients) {
  EXPECT_EQ(kOneOverPi, 0.31830988614222805);
  EXPECT_EQ(kTwoOverPi, 0.6366197722844561);
}

// ---------------------------------------------------------------------------------------
// Grid values

// The centre point of an N = 5 grid (x = 0, angle 0), for each worked mode: which
// components are non-zero there and with which amplitude.
TEST(FieldRun, CentreValuesOfTheWorkedModes) {
  struct Case {
    const char* pol;
    double m, u, f;
    std::map<std::string, double> nonZero;  // extension -> factor of A_E, A_H or A_Z
  };
  const Case cases[] = {
      {"OTE", 1, kTe11, 10, {{"ey", -1}, {"hx", 1}}},  // EY = -A_E, HX = A_H
      {"XTE", 1, kTe11, 10, {{"ex", -1}, {"hy", -1}}},
      {"OTE", 0, kTe01, 15, {{"hz", 1}}},
      {"XTE", 0, kTe01, 15, {}},
      {"XTM", 0, kTm01, 10, {{"ez", 1}}},
      {"OTM", 1, kTm11, 15, {{"ey", 1}, {"hx", -1}}},
      {"XTM", 1, kTm11, 15, {{"ex", 1}, {"hy", 1}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pol) + " m=" + std::to_string(c.m));
    const FieldRunInputs in = Inputs(c.pol, c.m, c.u, c.f, 5);
    const ModeConstants k = ConstantsOf(in);
    const RunOutput run = RunIn(dir.path(), in);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    ASSERT_EQ(run.files.size(), 5u);
    for (const auto& [ext, lines] : run.files) {
      const bool longitudinal = ext == "ez" || ext == "hz";
      const double amplitude = longitudinal ? k.az : (ext[0] == 'e' ? k.ae : k.ah);
      const auto it = c.nonZero.find(ext);
      const float g = it == c.nonZero.end() ? 0.0f : static_cast<float>(it->second * static_cast<float>(amplitude));
      // With phase 0 the transverse pair is (g, 0), the longitudinal one (0, g).
      EXPECT_EQ(Line(lines, 5, 2, 2), longitudinal ? PairText(0, g) : PairText(g, 0)) << ext;
    }
  }
}

// m = 0: every XTE map and every OTM map is zero everywhere.
TEST(FieldRun, ZeroOrderPatternsThatVanish) {
  TempDir dir;
  for (const FieldRunInputs& in : {Inputs("XTE", 0, kTe01, 15, 16), Inputs("OTM", 0, kTm01, 10, 16)}) {
    const RunOutput run = RunIn(dir.path(), in);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    for (const auto& [ext, lines] : run.files) {
      ASSERT_EQ(lines.size(), 258u);
      for (std::size_t k = 1; k <= 256; ++k) EXPECT_EQ(lines[k], "0,0") << in.polarization << " " << ext << k;
    }
  }
}

// A centre on a grid point: the angle rules of the axes and quadrants, checked through the
// XTE HZ map of m = 3, -sgl((sin(3 phi) A_Z) J_3(x)), at points of known angle.
TEST(FieldRun, AngleOfEachDirectionAroundAGridCentre) {
  TempDir dir;
  FieldRunInputs in = Inputs("XTE", 3, 4.20118894121053, 20, 64);
  in.centerX = in.centerY = 32;
  in.radius = 31;
  const ModeConstants k = ConstantsOf(in);
  const RunOutput run = RunIn(dir.path(), in);
  ASSERT_TRUE(run.result.ok) << run.result.error;
  struct Case {
    int i, j;
    double phi;
  };
  const Case cases[] = {
      {32, 40, 1.570796327},                            // dx = 0, dy > 0
      {32, 20, -1.570796327},                           // dx = 0, dy < 0
      {40, 32, 0.0},                                    // dy = 0, dx > 0
      {10, 32, 3.141592654},                            // dy = 0, dx < 0
      {41, 37, std::atan(5.0 / 9.0)},                   // first quadrant
      {25, 37, std::atan(5.0 / -7.0) + 3.141592654},    // dx < 0, dy > 0
      {25, 20, std::atan(-12.0 / -7.0) + 3.141592654},  // dx < 0, dy < 0
      {41, 20, std::atan(-12.0 / 9.0)},                 // dx > 0, dy < 0
  };
  for (const Case& c : cases) {
    const double dx = c.i - 32.0, dy = c.j - 32.0;
    const double x = (in.u * std::sqrt(dx * dx + dy * dy)) / in.radius;
    double j3 = 0;
    ASSERT_TRUE(BesselJ(3, x, j3));
    const float expected = -static_cast<float>((std::sin(3.0 * c.phi) * k.az) * j3);
    EXPECT_EQ(Line(run.files.at("hz"), 64, c.i, c.j), PairText(0, expected)) << c.i << "," << c.j;
  }
  // The centre itself: x = 0, J_3(0) = 0.
  EXPECT_EQ(run.files.at("hz")[1 + 32 * 64 + 32], "0,0");
}

// The rim r = R belongs to the guide; a point just beyond it is written as two zeros.
TEST(FieldRun, RimPointsAreInside) {
  TempDir dir;
  FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 5);  // R = 2 about (2, 2)
  const RunOutput onRim = RunIn(dir.path(), in);
  ASSERT_TRUE(onRim.result.ok);
  const std::vector<std::string>& hz = onRim.files.at("hz");
  EXPECT_NE(hz[1 + 0 * 5 + 2], "0,0");  // (0, 2): r = 2 = R
  EXPECT_NE(hz[1 + 2 * 5 + 4], "0,0");  // (2, 4)
  EXPECT_EQ(hz[1 + 0 * 5 + 1], "0,0");  // (0, 1): r = sqrt(5)
  // HZ on the rim is A_Z J_1(u) cos(phi): J_1(u) = 0.58, not small.
  const ModeConstants k = ConstantsOf(in);
  EXPECT_NEAR(onRim.numbers.at("hz").Im(4, 2), k.az * 0.5818652, 1e-9);
  in.radius = std::nextafter(2.0, 0.0);
  const RunOutput inside = RunIn(dir.path(), in);
  EXPECT_EQ(inside.files.at("hz")[1 + 0 * 5 + 2], "0,0");
  EXPECT_EQ(inside.files.at("hz")[1 + 4 * 5 + 2], "0,0");
}

// Near the centre of an m = 20 mode the orders 19 and 21 have no value: each call hands on
// what the slot holds, the value of the last call that gave one, and that lands in the
// file, not a zero and not the (vanishingly small) true value.
TEST(FieldRun, CarriedBesselValuesLandInTheFile) {
  TempDir dir;
  const FieldRunInputs in = Inputs("OTE", 20, kTe201, 100, 64);
  const ModeConstants k = ConstantsOf(in);
  const RunOutput run = RunIn(dir.path(), in, 4);
  ASSERT_TRUE(run.result.ok) << run.result.error;
  // Column 27 of EX, call by call as the generator makes them. Its first inside point is
  // on the rim, where both orders have values, so the column needs nothing from before.
  const int i = 27;
  double slot = -99;  // whatever it holds, the first call replaces it
  int carried = 0;
  for (int j = 0; j < 64; ++j) {
    const double dx = i - in.centerX, dy = j - in.centerY;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > in.radius) continue;
    const double x = (in.u * r) / in.radius;
    const bool pHas = BesselJ(19, x, slot);
    const double p = slot;
    const bool qHas = BesselJ(21, x, slot);
    const double q = slot;
    const double phi = std::atan(dy / dx) + (dx < 0 ? 3.141592654 : 0.0);
    const float t1 = static_cast<float>((std::sin(19.0 * phi) * k.ae) * p);
    const float t2 = static_cast<float>((std::sin(21.0 * phi) * k.ae) * q);
    const float ex = -t1 - t2;
    EXPECT_EQ(Line(run.files.at("ex"), 64, i, j), PairText(ex, 0)) << j;
    if (!pHas && !qHas && ex != 0.0f) {
      ++carried;
      // Not the true value either: that is hundreds of times smaller here.
      const float truth = -static_cast<float>((std::sin(19.0 * phi) * k.ae) * std::cyl_bessel_j(19.0, x)) -
                          static_cast<float>((std::sin(21.0 * phi) * k.ae) * std::cyl_bessel_j(21.0, x));
      EXPECT_GT(std::fabs(ex), 100 * std::fabs(truth)) << j;
    }
  }
  EXPECT_GE(carried, 4);
}

// Each generator reports 0, 100/a, ..., 100 after its columns, between its start and end.
TEST(FieldRun, ProgressReportsInOrder) {
  TempDir dir;
  for (unsigned threads : {1u, 8u}) {
    Events events;
    Value slot;
    const FieldRunResult r = RunFieldMaps(Inputs("OTM", 1, kTm11, 15, 5), slot, events, dir.path(), threads);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> expected;
    for (const char* g : {"CalcOtmEx", "CalcOtmEy", "CalcOtmEz", "CalcOtmHx", "CalcOtmHy"}) {
      expected.push_back(std::string("start ") + g);
      for (const char* p : {"0", "25", "50", "75", "100"}) expected.push_back(p);
      expected.push_back(std::string("end ") + g);
    }
    EXPECT_THAT(events.log, ElementsAreArray(expected));
  }
}

// An observer that asks for the values gets each column's pairs just before the column's
// report, exactly the numbers the file's lines read back as; the files do not change. On
// one block, on several threads, and on enough threads and blocks that the last four files
// are written side by side while their values are read back for the reports.
TEST(FieldRun, HandsOverTheValuesOfTheFileLines) {
  struct Values : Events {
    std::map<std::string, std::vector<float>> pairs;  // by generator, in the order given
    bool WantsValues() const override { return true; }
    void ColumnValues(const GeneratorSpec& g, int column, std::span<const float> p) override {
      log.push_back("values " + std::to_string(column));
      pairs[g.name].insert(pairs[g.name].end(), p.begin(), p.end());
    }
  };
  struct Case {
    int n;
    unsigned threads;
  };
  for (const auto [n, threads] : {Case{40, 1}, Case{40, 5}, Case{230, fieldmap::kFilesTogetherThreads}}) {
    SCOPED_TRACE(std::to_string(n) + " on " + std::to_string(threads) + " threads");
    FieldRunInputs in = Inputs("XTE", 2, 3.05423692822714, 15, n);
    in.phaseCos = std::cos(-0.7);  // every component has both parts
    in.phaseSin = std::sin(-0.7);
    TempDir plainDir;
    const RunOutput plain = RunIn(plainDir.path(), in, 1);
    {
      TempDir dir;
      Values observer;
      Value slot;
      const FieldRunResult r = RunFieldMaps(in, slot, observer, dir.path(), threads);
      ASSERT_TRUE(r.ok) << r.error;
      std::size_t at = 0;
      for (const GeneratorSpec& g : GeneratorsOf("XTE")) {
        ASSERT_EQ(observer.log.at(at++), std::string("start ") + g.name);
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(observer.log.at(at++), "values " + std::to_string(i));
          std::ostringstream percent;
          percent << (static_cast<double>(i) / (n - 1)) * 100.0;
          ASSERT_EQ(observer.log.at(at++), percent.str());
        }
        ASSERT_EQ(observer.log.at(at++), std::string("end ") + g.name);

        const std::string code(ComponentCode(g.component));
        std::string ext;
        for (char letter : code) ext.push_back(static_cast<char>(letter - 'A' + 'a'));
        const std::string text = ReadFile(dir.path() / ("abc." + ext));
        const std::vector<std::string> lines = Lines(text);
        EXPECT_EQ(lines, plain.files.at(ext)) << ext;
        const fieldmap::FieldFileContents file = Contents(text);
        ASSERT_EQ(file.n, n);
        const std::vector<float>& values = observer.pairs[g.name];
        const auto points = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
        ASSERT_EQ(values.size(), 2 * points);
        int differsFromShortest = 0;
        for (std::size_t k = 0; k < points; ++k) {
          const std::string& line = lines.at(1 + k);
          const float re = file.values[2 * k];
          const float im = file.values[2 * k + 1];
          ASSERT_EQ(std::bit_cast<std::uint32_t>(values[2 * k]), std::bit_cast<std::uint32_t>(re)) << ext << " " << k;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(values[2 * k + 1]), std::bit_cast<std::uint32_t>(im))
              << ext << " " << k;
          differsFromShortest += PairText(re, im) != line;
        }
        EXPECT_EQ(differsFromShortest, 0) << "each value reads back to its line";
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Files

TEST(FieldRun, FilesHeaderAndTrailer) {
  TempDir dir;
  FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 64);
  in.screenSize = 64.4;  // grid 64, header 64.4
  in.radius = 31.5;
  in.centerX = in.centerY = 31.5;
  const RunOutput run = RunIn(dir.path(), in);
  ASSERT_TRUE(run.result.ok);
  EXPECT_THAT(run.result.files, ElementsAre(dir.path() / "abc.ex", dir.path() / "abc.ey", dir.path() / "abc.hx",
                                            dir.path() / "abc.hy", dir.path() / "abc.hz"));
  EXPECT_EQ(run.result.freeSpaceWaveNumber, (6.283185308 * 10) / 299.792458);
  for (const auto& [ext, lines] : run.files) {
    ASSERT_EQ(lines.size(), 4098u) << ext;
    EXPECT_EQ(lines.front(), "64.4,64.4");
    EXPECT_EQ(lines.back(), "1,1,31.5,31.5,31.5,1.84118378134066,0,10,30,0,0");
    EXPECT_EQ(run.numbers.at(ext).n, 64) << ext;
    EXPECT_EQ(run.numbers.at(ext).header[1], 64.4) << ext;
  }
  // No blanks anywhere; every body line two numbers.
  const std::string text = ReadFile(dir.path() / "abc.ey");
  EXPECT_EQ(text.find(' '), std::string::npos);

  const RunOutput tm = RunIn(dir.path(), Inputs("XTM", 0, kTm01, 10, 8));
  EXPECT_THAT(tm.result.files, ElementsAre(dir.path() / "abc.ex", dir.path() / "abc.ey", dir.path() / "abc.ez",
                                           dir.path() / "abc.hx", dir.path() / "abc.hy"));
}

// Two N = 5 files of OTE m = 1 (u = 1.84118378134066, D = 30, f = 10, R = 2 about (2, 2))
// with the phase factor (0.8, 0.6). Line k + 2 of a file is point (i, j) with k = 5 i + j.
// Lines checked by hand against A_E = 1.174012, A_Z = 0.003647692 (the worked example)
// and J_n from mpmath (40 digits):
//   ey line 14, the centre: EY = -sgl(A_E) = -1.174012; x 0.8 = -0.9392096, x 0.6 = -0.7044072.
//   ey line 8, (1, 1): phi = atan(1) + pi, x = u sqrt(2) / 2 = 1.301914, cos(2 phi) ~ 0, so
//     EY ~ -A_E J_0(x) = -1.174012 x 0.6190867 = -0.7268152 -> -0.5814522, -0.4360891.
//   ey line 12, (2, 0) on the rim: phi = -pi/2, x = u: EY = -A_E (J_0(u) + J_2(u)) = -0.7420408
//     -> -0.5936327, -0.4452245. ey line 4, (0, 2), also on the rim but at phi = pi:
//     EY = A_E (J_2(u) - J_0(u)) = 0, since J_0 = J_2 at a zero of J_1'.
//   ey lines 2, 3, 7: r > R, outside: 0,0.
//   hz line 4, (0, 2): HZ = cos(pi) A_Z J_1(u) = -0.002122465; the longitudinal pair
//     (g x -0.6, g x 0.8) = 0.001273479, -0.001697972.
//   hz line 12, (2, 0): cos(-1.570796327) = -2.05e-10 (the ten-digit pi/2 is not pi/2):
//     HZ = -4.353e-13 -> 2.611949E-13, -3.482599E-13, in exponent form.
//   hz line 14, the centre: J_1(0) = 0 -> 0,0. Header "5,5", trailer with the inputs.
TEST(FieldRun, GoldenFiles) {
  TempDir dir;
  FieldRunInputs in = Inputs("OTE", 1, kTe11, 10, 5);
  in.phaseCos = 0.8;
  in.phaseSin = 0.6;
  in.fileNameText = "ote11.pfc";
  const RunOutput run = RunIn(dir.path(), in);
  ASSERT_TRUE(run.result.ok);
  const fs::path golden = fs::path(TAVORA_SOURCE_DIR) / "tests/fieldmap/golden";
  for (const char* name : {"ote11.ey", "ote11.hz"}) {
    EXPECT_EQ(ReadFile(dir.path() / name), ReadFile(golden / name)) << name;
  }
}

// The maps of one run belong to one pattern: the magnetic pair is the electric pair turned
// by 90 degrees and divided by the wave impedance, up to single-precision rounding.
TEST(FieldRun, MagneticPairFollowsTheElectricPair) {
  TempDir dir;
  const FieldRunInputs modes[] = {Inputs("OTE", 1, kTe11, 10, 33), Inputs("XTE", 2, 3.05423692822714, 15, 33),
                                  Inputs("OTM", 1, kTm11, 15, 33), Inputs("XTM", 0, kTm01, 10, 33)};
  for (const FieldRunInputs& in : modes) {
    const ModeConstants k = ConstantsOf(in);
    const RunOutput run = RunIn(dir.path(), in);
    ASSERT_TRUE(run.result.ok);
    // TE: (HX, HY) = (A_H / A_E) (-EY, EX); TM: A_E / A_H = 120 pi q, the same relation.
    const double ratio = in.polarization.ends_with("TE") ? k.ah / k.ae : 1.0 / (3.141592654 * (120 * k.q));
    const double tolerance = 1e-6 * std::fabs(k.ah);
    int nonZero = 0;
    for (int i = 0; i < 33; ++i) {
      for (int j = 0; j < 33; ++j) {
        const double ex = run.numbers.at("ex").Re(i, j), ey = run.numbers.at("ey").Re(i, j);
        const double hx = run.numbers.at("hx").Re(i, j), hy = run.numbers.at("hy").Re(i, j);
        EXPECT_NEAR(hx, -ratio * ey, tolerance) << in.polarization << " " << i << "," << j;
        EXPECT_NEAR(hy, ratio * ex, tolerance) << in.polarization << " " << i << "," << j;
        nonZero += hx != 0.0;
      }
    }
    EXPECT_GT(nonZero, 100) << in.polarization;
  }
}

// The maps are normalised to unit power: with phase 0, the Poynting flux EX HY - EY HX
// summed over the cells (each D / (2 R) mm wide) is 1 watt.
TEST(FieldRun, PowerThroughTheGuideIsOne) {
  TempDir dir;
  const FieldRunInputs modes[] = {
      Inputs("OTE", 1, kTe11, 10, 128), Inputs("OTE", 0, kTe01, 15, 128), Inputs("XTE", 3, 4.20118894121053, 20, 128),
      Inputs("XTM", 0, kTm01, 10, 128), Inputs("OTM", 1, kTm11, 15, 128), Inputs("XTM", 2, 5.13562230184068, 40, 130)};
  for (const FieldRunInputs& in : modes) {
    const RunOutput run = RunIn(dir.path(), in);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    const int n = static_cast<int>(in.screenSize);
    double flux = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const double ex = run.numbers.at("ex").Re(i, j), ey = run.numbers.at("ey").Re(i, j);
        const double hx = run.numbers.at("hx").Re(i, j), hy = run.numbers.at("hy").Re(i, j);
        flux += ex * hy - ey * hx;
      }
    }
    const double cellMm = in.diameterMm / (2 * in.radius);
    EXPECT_NEAR(flux * cellMm * cellMm, 1.0, 0.01) << in.polarization << " m=" << in.m;
  }
}

// The slot keeps the last value any call gave: here HZ's J_1 at the last inside point,
// (4, 2) on the rim, where x = u.
TEST(FieldRun, LeavesTheLastBesselValueInTheSlot) {
  TempDir dir;
  const RunOutput run = RunIn(dir.path(), Inputs("OTE", 1, kTe11, 10, 5), 1, Value("text"));
  ASSERT_TRUE(run.result.ok);
  double j1 = 0;
  BesselJ(1, kTe11, j1);
  EXPECT_EQ(run.slot, Value(j1));
}

// On one thread, on several, in one pass (the observer wants no values), and with the grids
// kept and the last four files written side by side or one after the other.
TEST(FieldRun, SameFilesOnAnyNumberOfThreads) {
  for (const int n : {97, 260}) {
    SCOPED_TRACE(n);
    FieldRunInputs in = Inputs("OTE", 20, 27.7121268430748, 100, n);
    in.centerY = 3;  // columns that start near the centre carry in from the column before
    TempDir one;
    const RunOutput a = RunIn(one.path(), in, 1);
    ASSERT_TRUE(a.result.ok);
    for (const auto& [onePass, together] : {std::pair{true, true}, std::pair{false, true}, std::pair{false, false}}) {
      TempDir many;
      fieldmap::SharingBudget budget;
      budget.filesTogether = together;
      budget.onePass = onePass;
      Value slot;
      FieldRunObserver quiet;
      const FieldRunResult b =
          fieldmap::RunFieldMapsWithBudget(in, slot, quiet, many.path(), fieldmap::kFilesTogetherThreads + 1, budget);
      ASSERT_TRUE(b.ok) << b.error;
      EXPECT_EQ(b.files.size(), 5u);
      for (const auto& [ext, lines] : a.files) {
        EXPECT_EQ(Lines(ReadFile(many.path() / ("abc." + ext))), lines) << ext
                                                                        << (onePass    ? " one pass"
                                                                            : together ? " together"
                                                                                       : " apart");
      }
      EXPECT_EQ(a.slot, slot);
    }
  }
}

}  // namespace
}  // namespace tavora
