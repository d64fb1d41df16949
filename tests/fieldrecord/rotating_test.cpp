// Rotating modes from the two angular variants of one run.

#include "fieldrecord/rotating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "fieldrecord/unitpower.h"
#include "moderuns.h"

namespace tavora {
namespace {

using testing::GuideRun;
using testing::RecordedRun;

constexpr double kPi = 3.14159265358979323846;

// The phase step from a point to the point turned by +90 degrees about the axis, in degrees
// within (-180, 180].
double QuarterTurnPhaseStep(std::complex<double> at, std::complex<double> turned) {
  double step = std::arg(turned / at) * 180.0 / kPi;
  if (step <= -180.0) step += 360.0;
  return step;
}

// With e^{j omega t}, the co-rotating mode goes as e^{-j m phi} and its phase falls by m dphi
// from phi to phi + dphi; the counter-rotating one rises. The longitudinal component is
// J_m e^{-+j m phi} exactly and shows this at every radius; so does the radial E, from EX and
// EY (EX alone mixes the orders m - 1 and m + 1, so its own phase step depends on r).
TEST(RotatingMode, PhaseStepsByMTimesTheTurnAgainstTheSenseOfRotation) {
  struct Case {
    const char* pol;
    int m;
    double u;
    Component longitudinal;
  };
  const Case cases[] = {
      {"OTE", 1, 1.84118378134066, Component::HZ},
      {"XTE", 1, 1.84118378134066, Component::HZ},
      {"XTM", 3, 6.38016189592398, Component::EZ},
  };
  for (const Case& c : cases) {
    const FieldRunInputs in = GuideRun(c.pol, c.m, 1, c.u, 30.0, 40.0, 64, 30.0);
    const FieldRunRecord picked = RecordedRun(in);
    FieldRunInputs otherIn = in;
    otherIn.polarization = OtherVariant(in.polarization);
    const FieldRunRecord other = RecordedRun(otherIn);
    for (const Rotation r : {Rotation::Co, Rotation::Counter}) {
      const std::optional<FieldRunRecord> rotating = RotatingRecord(picked, other, r);
      ASSERT_TRUE(rotating);
      EXPECT_EQ(rotating->inputs.fileNameText, std::string("abc.") + RotationName(r) + ".pfc");
      EXPECT_NEAR(UnitPower(*rotating), 1.0, 0.02) << c.pol;
      const double expected = (r == Rotation::Co ? -1.0 : 1.0) * 90.0 * c.m;
      const double wrapped = std::remainder(expected, 360.0) == -180.0 ? 180.0 : std::remainder(expected, 360.0);
      // Grid point (dx, dy) off the centre (31.5, 31.5) and the one a quarter turn on, (-dy, dx).
      const int dx = 9, dy = 4;
      const int i = 31 + dx, j = 31 + dy, it = 31 - dy + 1, jt = 31 + dx;
      ASSERT_EQ(it - 31.5, -(j - 31.5));
      ASSERT_EQ(jt - 31.5, i - 31.5);
      const FieldComponentGrid* z = rotating->Find(c.longitudinal);
      EXPECT_NEAR(QuarterTurnPhaseStep(rotating->At(*z, i, j), rotating->At(*z, it, jt)), wrapped, 1e-3)
          << c.pol << " " << RotationName(r);
      const auto radialE = [&](int a, int b) {
        const double phi = std::atan2(b - 31.5, a - 31.5);
        return std::complex<double>(rotating->At(*rotating->Find(Component::EX), a, b)) * std::cos(phi) +
               std::complex<double>(rotating->At(*rotating->Find(Component::EY), a, b)) * std::sin(phi);
      };
      EXPECT_NEAR(QuarterTurnPhaseStep(radialE(i, j), radialE(it, jt)), wrapped, 1e-3) << c.pol;
      // Which variant was picked does not matter.
      const std::optional<FieldRunRecord> swapped = RotatingRecord(other, picked, r);
      ASSERT_TRUE(swapped);
      EXPECT_EQ(swapped->Find(Component::EX)->values, rotating->Find(Component::EX)->values);
    }
  }
}

TEST(RotatingMode, RecordsOfDifferentRunsDoNotCombine) {
  const FieldRunRecord a = RecordedRun(GuideRun("OTE", 1, 1, 1.84118378134066, 30.0, 40.0, 32));
  const FieldRunRecord b = RecordedRun(GuideRun("XTE", 1, 1, 1.84118378134066, 30.0, 40.0, 48));
  const FieldRunRecord c = RecordedRun(GuideRun("XTM", 1, 1, 3.83170597020751, 30.0, 40.0, 32));
  EXPECT_FALSE(RotatingRecord(a, b, Rotation::Co));  // another grid
  EXPECT_FALSE(RotatingRecord(a, c, Rotation::Co));  // another family
  EXPECT_FALSE(RotatingRecord(a, a, Rotation::Co));  // the same variant
  EXPECT_EQ(OtherVariant("XTM"), "OTM");
  EXPECT_EQ(ParseRotation("counter"), Rotation::Counter);
  EXPECT_FALSE(ParseRotation("Co"));
}

}  // namespace
}  // namespace tavora
