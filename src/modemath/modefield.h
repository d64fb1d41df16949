#pragma once
// The unit-power fields of one mode of the smooth circular guide, evaluated analytically in
// double at any point: the same patterns, signs and normalisation as the field maps' twenty
// generators (OTE, XTE, OTM, XTM), without their single-precision roundings or their grid.
//
// With psi = J_m(u r / a) cos(m phi) (OTE), -J_m sin(m phi) (XTE), and EZ ~ sin(m phi) (OTM),
// cos(m phi) (XTM), the transverse components are the terms of orders m - 1 and m + 1
// (J_(-1) = -J_1), scaled by A_E and A_H so that the integral of Re(E x H*) . z over the
// cross-section is 1 W with E in V/mm and H in A/mm. At phase 0 the transverse components are
// real and the longitudinal one (HZ of TE, EZ of TM) is j times a real value.
//
// For m = 0 one variant of each family is identically zero (XTE0n and OTM0n): TE0n is OTE,
// TM0n is XTM.

#include <vector>

#include "common/polarization.h"

namespace tavora {

struct GuideMode {
  ModeFamily family = ModeFamily::TE;
  int m = 0;
  int n = 0;
  double u = 0;
  bool xVariant = false;  // the X pattern (XTE, XTM) rather than the O one (OTE, OTM)
};

// "OTE" .. "XTM".
const char* PolarizationCodeOf(const GuideMode& mode);

// J_0(x) .. J_maxOrder(x) for 0 <= x, to about 1e-15 absolute: Miller's downward recurrence
// from a start order well above both maxOrder and x (no order is left without a value, unlike
// the field maps' BesselJ above its start order), normalised with J_0 + 2 (J_2 + ...) = 1.
std::vector<double> BesselOrders(int maxOrder, double x);

// The amplitudes of a mode: A_E of EX, EY, A_H of HX, HY and A_Z of the longitudinal part.
struct ModeAmplitudes {
  double q = 0;  // beta / k0
  double ae = 0, ah = 0, az = 0;
  double impedance = 0;  // E_t / H_t in ohm: eta / q (TE) or eta q (TM), eta = 120 pi
};
// Nothing sensible at or below cutoff (q not positive): the caller checks q.
ModeAmplitudes UnitPowerAmplitudes(const GuideMode& mode, double diameterMm, double frequencyGhz);

struct ModeFieldPoint {
  double ex = 0, ey = 0, hx = 0, hy = 0;
  double longitudinal = 0;  // the imaginary part of HZ (TE) or EZ (TM)
};

// The fields at (x, y) mm off the axis; 0 outside the guide (r > D / 2).
ModeFieldPoint UnitPowerModeField(const GuideMode& mode, const ModeAmplitudes& amplitudes, double diameterMm,
                                  double frequencyGhz, double xMm, double yMm);

}  // namespace tavora
