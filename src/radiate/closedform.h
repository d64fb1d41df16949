#pragma once
// The far-field pattern of a single guide mode filling the open end, in closed form: what the
// computed pattern (radiate/farfield.h) of a mode's sampled field must approach.
//
// With a the radius, u = chi a the mode's eigenvalue, x = k a sin(theta), and the mode's
// potential psi = s J_m(chi rho) cos(m (phi' - phi0)) (OTE: s = 1, phi0 = 0; XTE: s = -1,
// m phi0 = pi/2; OTM: m phi0 = pi/2; XTM: phi0 = 0), the radiation integral of grad psi over
// the disc is, along and across the direction phi (W = 2 pi j^m, c = s cos(m (phi - phi0)),
// d = s sin(m (phi - phi0))):
//
//   TE (J'_m(u) = 0): G_along  = -j W a J_m(u) c J'_m(x) / (1 - (x/u)^2)
//                     G_across =  j W a J_m(u) d m J_m(x) / x
//   TM (J_m(u) = 0):  G_along  =  j W a J'_m(u) c (x/u) J_m(x) / (1 - (x/u)^2),  G_across = 0
//
// The mode's E_t is -(2 A_E / chi) z x grad psi (TE) or (2 A_E / chi) grad psi (TM), so
// F_along = (2 A_E / chi) G_across, F_across = -(2 A_E / chi) G_along for TE and
// F_along = (2 A_E / chi) G_along for TM; its H_t = z x E_t / Z (Z the wave impedance). Then
//
//   flanged: r E_theta = C F_along,                            r E_phi = C cos(theta) F_across
//   huygens: r E_theta = (C/2) F_along (1 + (eta/Z) cos(theta)), r E_phi = (C/2) F_across (cos(theta) + eta/Z)
//
// with C = j k / (2 pi). At x = u the ratios take their limits: J'_m(x) / (1 - (x/u)^2) ->
// (u/2) (1 - m^2/u^2) J_m(u) and J_m(x) / (1 - (x/u)^2) -> -(u/2) J'_m(u).

#include <complex>

#include "modemath/modefield.h"
#include "radiate/aperture.h"

namespace tavora::radiate {

struct ClosedFormPoint {
  std::complex<double> eTheta, ePhi;  // r E, V
};

ClosedFormPoint ClosedFormFarField(const GuideMode& mode, double diameterMm, double frequencyGhz, ApertureModel model,
                                   double thetaDeg, double phiDeg);

}  // namespace tavora::radiate
