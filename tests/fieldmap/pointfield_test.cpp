// The fields at single points against a values-only run of the same inputs: the grid points
// give the run's numbers bit for bit through AsFiles, the formula's double through At, and
// off the grid the analytic mode of the mode-content code.

#include "fieldmap/pointfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "fieldmap/engine.h"
#include "fieldmap/fieldmap.h"
#include "modemath/modefield.h"
#include "support/fieldruns.h"

namespace tavora {
namespace {

// Each generator's values as the run hands them over: column i's 2N numbers from 2 N i.
struct Values : FieldRunObserver {
  std::map<std::string, std::vector<float>> pairs;
  bool WantsValues() const override { return true; }
  void ColumnValues(const GeneratorSpec& g, int, std::span<const float> p) override {
    pairs[g.name].insert(pairs[g.name].end(), p.begin(), p.end());
  }
};

struct Case {
  const char* name;
  FieldRunInputs in;
};

// A guide that does not fill the grid, its axis off the cells, so that the offsets of the
// grid points are not symmetric about it.
FieldRunInputs OffCentre(FieldRunInputs in) {
  in.radius = 11.3;
  in.centerX = 12.37;
  in.centerY = 11.81;
  return in;
}

std::vector<Case> Cases() {
  using testing::GuideFillingInputs;
  return {
      {"OTE11", GuideFillingInputs("OTE", 1, 1.841183781, 10, 24)},
      {"OTE01 phase 40", GuideFillingInputs("OTE", 0, 3.831705970, 20, 25, 40)},
      {"XTM01 off centre", OffCentre(GuideFillingInputs("XTM", 0, 2.404825558, 12, 26))},
      {"OTM21 phase -75", GuideFillingInputs("OTM", 2, 5.135622302, 30, 23, -75)},
      {"XTE32 off centre", OffCentre(GuideFillingInputs("XTE", 3, 8.015236598, 40, 26, 110))},
  };
}

// Where point (i, j)'s pair starts among a generator's values.
std::size_t Index(int i, int j, int n) { return 2 * static_cast<std::size_t>(i * n + j); }

std::vector<float> PairsOf(const Values& run, const GeneratorSpec& g) { return run.pairs.at(g.name); }

TEST(PointField, GridPointsGiveTheRunsValuesBitForBitAndTheFormulaNearThem) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Values run;
    Value slot;
    ASSERT_TRUE(ComputeFieldValues(c.in, slot, run, 1).ok);
    const std::optional<PointField> field = PointField::Of(c.in);
    ASSERT_TRUE(field);
    const int n = static_cast<int>(c.in.screenSize);
    const auto gens = field->Generators();
    std::vector<double> largest(5, 0.0);
    for (std::size_t g = 0; g < 5; ++g) {
      for (const float v : PairsOf(run, gens[g])) largest[g] = std::max(largest[g], static_cast<double>(std::fabs(v)));
    }
    int inside = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const double dx = static_cast<double>(i) - c.in.centerX, dy = static_cast<double>(j) - c.in.centerY;
        const auto files = field->AsFiles(dx, dy);
        const auto exact = field->At(dx, dy);
        inside += exact[0] != 0.0 || exact[1] != 0.0;
        const std::size_t at = Index(i, j, n);
        for (std::size_t g = 0; g < 5; ++g) {
          const std::vector<float> pairs = PairsOf(run, gens[g]);
          ASSERT_EQ(files[g].real(), pairs[at]) << gens[g].name << " at " << i << "," << j;
          ASSERT_EQ(files[g].imag(), pairs[at + 1]) << gens[g].name << " at " << i << "," << j;
          // The double differs by the single-precision roundings and the files' 7 digits
          // (half a unit of the 7th is up to 5e-7 of the value).
          const double tolerance = 1e-6 * largest[g];
          EXPECT_NEAR(exact[g].real(), pairs[at], tolerance) << gens[g].name << " at " << i << "," << j;
          EXPECT_NEAR(exact[g].imag(), pairs[at + 1], tolerance) << gens[g].name << " at " << i << "," << j;
        }
      }
    }
    EXPECT_GT(inside, n * n / 2);
  }
}

// The same patterns, signs and normalisation as the analytic mode the decomposition projects
// on, at points between the grid's, up to its own pi and Bessel values (below 1e-8).
TEST(PointField, OffTheGridTheFormulaIsTheAnalyticMode) {
  const struct {
    FieldRunInputs in;
    GuideMode mode;
  } modes[] = {
      {testing::GuideFillingInputs("OTE", 1, 1.841183781, 10, 24), {ModeFamily::TE, 1, 1, 1.841183781, false}},
      {testing::GuideFillingInputs("XTE", 2, 3.054236928, 15, 24), {ModeFamily::TE, 2, 1, 3.054236928, true}},
      {testing::GuideFillingInputs("OTM", 1, 3.831705970, 20, 24), {ModeFamily::TM, 1, 1, 3.831705970, false}},
      {testing::GuideFillingInputs("XTM", 0, 2.404825558, 12, 24), {ModeFamily::TM, 0, 1, 2.404825558, true}},
  };
  for (const auto& [in, mode] : modes) {
    SCOPED_TRACE(in.polarization + std::to_string(static_cast<int>(in.m)));
    const std::optional<PointField> field = PointField::Of(in);
    ASSERT_TRUE(field);
    const ModeAmplitudes a = UnitPowerAmplitudes(mode, in.diameterMm, in.frequencyGHz);
    const double cell = in.diameterMm / (2 * in.radius);
    const bool te = mode.family == ModeFamily::TE;
    for (double dx = -11.25; dx <= 11.5; dx += 0.75) {
      for (double dy = -11.5; dy <= 11.5; dy += 1.25) {
        const auto v = field->At(dx, dy);
        const ModeFieldPoint p = UnitPowerModeField(mode, a, in.diameterMm, in.frequencyGHz, dx * cell, dy * cell);
        // At phase 0 the transverse parts are real, the longitudinal one j times a real value.
        const double ex = v[0].real(), ey = v[1].real();
        const double hx = te ? v[2].real() : v[3].real(), hy = te ? v[3].real() : v[4].real();
        const double z = te ? v[4].imag() : v[2].imag();
        const double tolerance = 1e-8 * std::max({std::fabs(a.ae), std::fabs(a.ah), std::fabs(a.az)});
        EXPECT_NEAR(ex, p.ex, tolerance) << dx << "," << dy;
        EXPECT_NEAR(ey, p.ey, tolerance) << dx << "," << dy;
        EXPECT_NEAR(hx, p.hx, tolerance) << dx << "," << dy;
        EXPECT_NEAR(hy, p.hy, tolerance) << dx << "," << dy;
        EXPECT_NEAR(z, p.longitudinal, tolerance) << dx << "," << dy;
      }
    }
  }
}

// On the wall the tangential E vanishes (E_phi for TE: J_m'(u) = 0; E_phi and EZ for TM:
// J_m(u) = 0), and just outside every component is 0, as in the maps.
TEST(PointField, TangentialEVanishesOnTheWallAndNothingIsOutside) {
  const FieldRunInputs modes[] = {
      testing::GuideFillingInputs("OTE", 1, 1.841183781, 10, 24, 20),
      testing::GuideFillingInputs("XTE", 4, 9.282396285, 50, 24),
      testing::GuideFillingInputs("OTM", 2, 5.135622302, 30, 24, 60),
  };
  for (const FieldRunInputs& in : modes) {
    SCOPED_TRACE(in.polarization + std::to_string(static_cast<int>(in.m)));
    const std::optional<PointField> field = PointField::Of(in);
    ASSERT_TRUE(field);
    const bool te = in.polarization.find("TE") != std::string::npos;
    double largest = 0, tangential = 0;
    for (int k = 0; k < 64; ++k) {
      const double phi = 0.1 * k;
      const double c = std::cos(phi), s = std::sin(phi);
      // Slightly inside the rim, so that the rounded radius stays within R.
      const double rim = in.radius * (1 - 1e-12);
      const auto v = field->At(rim * c, rim * s);
      const auto centre = field->At(0.4 * in.radius * c, 0.4 * in.radius * s);
      largest = std::max({largest, std::abs(centre[0]), std::abs(centre[1])});
      tangential = std::max(tangential, std::abs(-v[0] * s + v[1] * c));
      if (!te) tangential = std::max(tangential, std::abs(v[2]));
      const auto outside = field->At(1.0001 * in.radius * c, 1.0001 * in.radius * s);
      const auto outsideFiles = field->AsFiles(1.0001 * in.radius * c, 1.0001 * in.radius * s);
      for (std::size_t g = 0; g < 5; ++g) {
        EXPECT_EQ(outside[g], std::complex<double>(0.0, 0.0));
        EXPECT_EQ(outsideFiles[g], std::complex<float>(0.0f, 0.0f));
      }
    }
    EXPECT_GT(largest, 0.01);
    EXPECT_LT(tangential, 1e-7 * largest);
  }
}

// A mode of high m near the axis, where BesselJ has no value of orders above the start order:
// the run carries a slot value there, the point takes 0; both are far below the files' digits.
TEST(PointField, NearTheAxisOfAHighOrderTheRunsCarriedValuesAreBelowTheFilesDigits) {
  const FieldRunInputs in = testing::GuideFillingInputs("OTE", 12, 14.11551, 120, 65);
  Values run;
  Value slot;
  ASSERT_TRUE(ComputeFieldValues(in, slot, run, 1).ok);
  const std::optional<PointField> field = PointField::Of(in);
  ASSERT_TRUE(field);
  const int n = 65;
  for (std::size_t g = 0; g < 5; ++g) {
    const std::vector<float> pairs = PairsOf(run, field->Generators()[g]);
    double largest = 0, worst = 0;
    for (const float v : pairs) largest = std::max(largest, static_cast<double>(std::fabs(v)));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const auto v = field->AsFiles(i - in.centerX, j - in.centerY)[g];
        const std::size_t at = Index(i, j, n);
        worst = std::max({worst, static_cast<double>(std::fabs(v.real() - pairs[at])),
                          static_cast<double>(std::fabs(v.imag() - pairs[at + 1]))});
      }
    }
    EXPECT_LT(worst, 1e-9 * largest) << field->Generators()[g].name;
  }
}

TEST(PointField, RefusesWhatGivesNoMode) {
  FieldRunInputs cutOff = testing::GuideFillingInputs("OTE", 1, 1.841183781, 1, 24);
  EXPECT_FALSE(PointField::Of(cutOff));
  FieldRunInputs unknown = testing::GuideFillingInputs("ABC", 1, 1.841183781, 10, 24);
  EXPECT_FALSE(PointField::Of(unknown));
}

}  // namespace
}  // namespace tavora
