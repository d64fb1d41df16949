// The wall-loss formula of the mode chart against an independent figure: the power the wall
// takes from the tangential H of a unit-power field map at N = 1024,
//
//   P_wall = R_s / 2 * (closed integral of |H_peak,t|^2 dl over the rim),   alpha = P_wall / (2 P).
//
// The maps hold r.m.s. phasors: their unit power is the integral of Re(E x H*) . z without
// the 1/2 of peak phasors, so H_peak = sqrt(2) H_map and P_wall = R_s * (integral of |H_t|^2 dl)
// in the maps' own values.
//
// with H_t = (H_phi, H_z). The rim is sampled at the grid points within one cell inside the
// wall, r in (R - 1, R], ordered by angle and integrated by the trapezoid rule in phi; their
// distance from the wall, up to 1 cell in 512, moves |H_t|^2 by about 0.3 % for TE22,6 (H_phi
// of a TE mode has the slope 1/r there, H_z is stationary) and less for the low modes, well
// within the 1 % asked of the agreement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fieldrecord/unitpower.h"
#include "modemath/guidephysics.h"
#include "moderuns.h"

namespace tavora {
namespace {

using testing::GuideRun;
using testing::RecordedRun;

double WallLossDbPerM(const FieldRunRecord& run, double sigma) {
  const FieldRunInputs& in = run.inputs;
  const bool te = in.polarization[1] == 'T' && in.polarization[2] == 'E';
  const FieldComponentGrid* hx = run.Find(Component::HX);
  const FieldComponentGrid* hy = run.Find(Component::HY);
  const FieldComponentGrid* hz = te ? run.Find(Component::HZ) : nullptr;
  struct Sample {
    double phi, h2;
  };
  std::vector<Sample> rim;
  for (int i = 0; i < run.size; ++i) {
    for (int j = 0; j < run.size; ++j) {
      const double dx = i - in.centerX, dy = j - in.centerY;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r > in.radius || r <= in.radius - 1.0) continue;
      const double phi = std::atan2(dy, dx);
      const std::complex<double> hphi = -std::complex<double>(run.At(*hx, i, j)) * std::sin(phi) +
                                        std::complex<double>(run.At(*hy, i, j)) * std::cos(phi);
      const double h2 = std::norm(hphi) + (hz ? std::norm(std::complex<double>(run.At(*hz, i, j))) : 0.0);
      rim.push_back({phi, h2});
    }
  }
  std::sort(rim.begin(), rim.end(), [](const Sample& a, const Sample& b) { return a.phi < b.phi; });
  const double a = in.diameterMm / 2.0;  // mm
  double integral = 0;                   // of |H_t|^2 dl, A^2 / mm
  const std::size_t count = rim.size();
  for (std::size_t k = 0; k < count; ++k) {
    double before = rim[(k + count - 1) % count].phi, after = rim[(k + 1) % count].phi;
    if (k == 0) before -= 2 * kFullPi;
    if (k + 1 == count) after += 2 * kFullPi;
    integral += rim[k].h2 * a * (after - before) / 2.0;
  }
  const double peakIntegral = 2.0 * integral;  // of |H_peak,t|^2 dl
  const double wallWPerM = SurfaceResistance(in.frequencyGHz, sigma) / 2.0 * peakIntegral * 1e3;
  const double alpha = wallWPerM / (2.0 * UnitPower(run));
  return alpha * 20.0 / std::log(10.0);
}

TEST(WallLoss, FormulaAgreesWithTheRimOfAFieldMap) {
  struct Case {
    const char* pol;
    int m, n;
    double u, d, f;
  };
  const Case cases[] = {
      {"OTE", 1, 1, 1.84118378134066, 30.0, 10.0},
      {"OTE", 0, 1, 3.83170597020751, 30.0, 20.0},
      {"XTM", 0, 1, 2.40482555769577, 30.0, 10.0},
      {"OTE", 22, 6, 45.6243120800142, 100.0, 300.0},
  };
  for (const Case& c : cases) {
    const FieldRunRecord run = RecordedRun(GuideRun(c.pol, c.m, c.n, c.u, c.d, c.f, 1024));
    const ModeFamily family = c.pol[2] == 'E' ? ModeFamily::TE : ModeFamily::TM;
    const double formula = *WallAttenuationDbPerM(family, c.m, c.u, c.d, c.f, kAnnealedCopperSPerM);
    const double map = WallLossDbPerM(run, kAnnealedCopperSPerM);
    EXPECT_NEAR(map / formula, 1.0, 0.01) << c.pol << c.m << "," << c.n << ": map " << map << " formula " << formula;
    std::printf("%s%d,%d: formula %.6g dB/m, field map %.6g dB/m, ratio %.5f\n", c.pol, c.m, c.n, formula, map,
                map / formula);
  }
}

}  // namespace
}  // namespace tavora
