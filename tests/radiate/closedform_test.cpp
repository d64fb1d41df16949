// The computed far-field patterns of single-mode apertures against their closed forms
// (radiate/closedform.h), for both aperture models.

#include "radiate/closedform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "radiate/aperturefixture.h"
#include "radiate/farfield.h"

namespace tavora::radiate {
namespace {

using testing::Mode;
using testing::SampledMode;

struct PatternCase {
  const char* name;
  GuideMode mode;
  double diameterMm, frequencyGhz;
  int n;  // the grid, with the guide across n - 2 cells
};

// Compares every point of the pattern where the closed form is above -40 dB of its peak.
void ExpectMatchesClosedForm(const PatternCase& c, ApertureModel model) {
  const ApertureField field = SampledMode(c.mode, c.diameterMm, c.frequencyGhz, c.n, c.n - 2);
  FarFieldRequest request;
  request.thetaStepDeg = 0.5;
  request.phisDeg = {0, 22.5, 45, 90, 135};
  const auto computed = ComputeFarField(field, model, request);
  ASSERT_TRUE(std::holds_alternative<FarFieldPattern>(computed));
  const FarFieldPattern& pattern = std::get<FarFieldPattern>(computed);
  double peak = 0;
  std::vector<ClosedFormPoint> exact;
  for (const FarFieldPoint& p : pattern.points) {
    exact.push_back(ClosedFormFarField(c.mode, c.diameterMm, c.frequencyGhz, model, p.thetaDeg, p.phiDeg));
    peak = std::max(peak, std::sqrt(std::norm(exact.back().eTheta) + std::norm(exact.back().ePhi)));
  }
  ASSERT_GT(peak, 0);
  double worst = 0;
  std::string where;
  int compared = 0;
  for (std::size_t k = 0; k < exact.size(); ++k) {
    const FarFieldPoint& p = pattern.points[k];
    for (int part = 0; part < 2; ++part) {
      const std::complex<double> e = part == 0 ? exact[k].eTheta : exact[k].ePhi;
      const std::complex<double> g = part == 0 ? p.eTheta : p.ePhi;
      if (std::abs(e) < 0.01 * peak) continue;
      ++compared;
      const double error = std::abs(g - e) / peak;
      if (error > worst) {
        worst = error;
        where = std::string(part == 0 ? "E_theta" : "E_phi") + " at theta " + std::to_string(p.thetaDeg) + ", phi " +
                std::to_string(p.phiDeg);
      }
    }
  }
  EXPECT_GT(compared, 50);
  EXPECT_LT(worst, 1e-3) << c.name << " " << ApertureModelCode(model) << ": worst " << where;
}

// Modes of a few wavelengths across, sampled with 200 cells to the diameter (the sampled
// rim's staircase leaves errors of 1e-6 (TE01, whose E vanishes at the wall) to 4e-4 (TM)).
const PatternCase kSmallCases[] = {
    {"OTE11", Mode(ModeFamily::TE, 1, 1), 30.0, 10.0, 202},
    {"XTE11", Mode(ModeFamily::TE, 1, 1, true), 30.0, 10.0, 202},
    {"XTM01", Mode(ModeFamily::TM, 0, 1, true), 30.0, 12.0, 202},
    {"OTE01", Mode(ModeFamily::TE, 0, 1), 30.0, 15.0, 202},
    {"OTM11", Mode(ModeFamily::TM, 1, 1), 30.0, 15.0, 202},
};

TEST(FarFieldClosedForm, SingleModePatternsMatchTheirClosedForms) {
  for (const PatternCase& c : kSmallCases) {
    for (const ApertureModel model : {ApertureModel::Flanged, ApertureModel::Huygens}) {
      ExpectMatchesClosedForm(c, model);
    }
  }
}

#ifdef TAVORA_RADIATE_SLOW
// The gyrotron mode TE22,6 at 170 GHz in a 40 mm guide (23 wavelengths across) needs 400 cells
// to the diameter for its error to stay below 1e-3 (8e-4 at 400); a few seconds, labelled slow.
TEST(FarFieldClosedForm, GyrotronModePatternMatchesItsClosedForm) {
  const PatternCase c{"OTE22,6", Mode(ModeFamily::TE, 22, 6), 40.0, 170.0, 402};
  for (const ApertureModel model : {ApertureModel::Flanged, ApertureModel::Huygens}) {
    ExpectMatchesClosedForm(c, model);
  }
}
#endif

}  // namespace
}  // namespace tavora::radiate
