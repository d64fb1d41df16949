// The band-limited planes: dropping the waves that would leave the window within z (and the
// barely evanescent ones beyond them) keeps the field at the window's edge, the part that wraps
// around, far below what the full spectrum leaves there; and the power the plane states as
// dropped is what it lacks.

#include <gtest/gtest.h>

#include <variant>

#include "radiate/aperturefixture.h"
#include "radiate/nearfield.h"

namespace tavora::radiate {
namespace {

using testing::Mode;
using testing::SampledMode;

FieldPlane Plane(const ApertureField& a, double z, int padding, BandLimit limit) {
  PlaneRequest r;
  r.zMm = z;
  r.padding = padding;
  r.bandLimit = limit;
  auto result = PropagateToPlane(a, ApertureModel::Flanged, r);
  if (const Failure* f = std::get_if<Failure>(&result)) ADD_FAILURE() << f->message;
  return std::get<FieldPlane>(std::move(result));
}

TEST(BandLimit, TheChosenWindowKeepsWrapAroundFarBelowTheFullSpectrums) {
  // Oversized apertures with a rim where E_t does not vanish (TE11) or a ring of high order
  // (TE22,6), 24 wavelengths across on a 256-point grid, chosen window 1024: with the full
  // spectrum a tenth to a third of the peak reaches the window's edge, mostly the E_z of the
  // waves at the circle kx^2 + ky^2 = k^2.
  struct Case {
    const char* name;
    GuideMode mode;
    double z, limitedBelow, fullAbove;
  };
  const Case cases[] = {
      {"TE11", Mode(ModeFamily::TE, 1, 1), 20.0, 3e-3, 0.1},
      {"TE11", Mode(ModeFamily::TE, 1, 1), 100.0, 2e-3, 0.1},
      {"TE22,6", Mode(ModeFamily::TE, 22, 6), 20.0, 3e-3, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at z = " + std::to_string(c.z));
    const ApertureField a = SampledMode(c.mode, 40.0, 170.0, 256, 254);
    const FieldPlane limited = Plane(a, c.z, 0, BandLimit::Default);
    EXPECT_TRUE(limited.bandLimited);
    EXPECT_EQ(limited.m, 1024);
    const FieldPlane full = Plane(a, c.z, limited.m, BandLimit::Off);
    EXPECT_FALSE(full.bandLimited);
    EXPECT_LT(limited.edgeLevel, c.limitedBelow);
    EXPECT_GT(full.edgeLevel, c.fullAbove);
    // What it costs: a share of the power below a percent.
    EXPECT_GT(limited.droppedPowerFraction, 1e-4);
    EXPECT_LT(limited.droppedPowerFraction, 1e-2);
  }
}

TEST(BandLimit, ThePlaneCarriesThePowerItStatesAndTheDroppedShareIsTheRest) {
  // TE11 three wavelengths across radiates towards 90 degrees: a 256 window at 10 mm drops a
  // few percent of the power.
  const ApertureField a = SampledMode(Mode(ModeFamily::TE, 1, 1), 18.0, 30.0, 64, 62);
  for (const double z : {3.0, 10.0, 30.0}) {
    SCOPED_TRACE("z = " + std::to_string(z));
    const FieldPlane limited = Plane(a, z, 256, BandLimit::On);
    const FieldPlane full = Plane(a, z, 256, BandLimit::Off);
    EXPECT_GT(limited.droppedPowerFraction, 1e-5);
    EXPECT_EQ(full.droppedPowerFraction, 0.0);
    // Recomputed from the plane's own field: what it states it carries.
    EXPECT_NEAR(PlanePropagatingPowerW(limited, 0), limited.propagatingPowerW, 1e-6 * full.propagatingPowerW);
    // Carried and dropped make up the aperture's propagating power.
    EXPECT_NEAR(limited.propagatingPowerW / (1.0 - limited.droppedPowerFraction), full.propagatingPowerW,
                1e-9 * full.propagatingPowerW);
  }
  // At z = 0 nothing has travelled: nothing is dropped.
  EXPECT_EQ(Plane(a, 0.0, 256, BandLimit::On).droppedPowerFraction, 0.0);
}

}  // namespace
}  // namespace tavora::radiate
