#pragma once
// The field-map run most tests start from: the guide filling an N x N screen.

#include <cmath>
#include <string>
#include <utility>

#include "fieldmap/fieldmap.h"

namespace tavora::testing {

// A run of mode (pol, m, u) at f GHz in a 30 mm guide whose circle fills the N x N grid,
// named "abc.pfc"; the phase factor of phaseDegrees (phase 0 gives exactly 1 and 0).
inline FieldRunInputs GuideFillingInputs(std::string pol, double m, double u, double f, int n,
                                         double phaseDegrees = 0) {
  constexpr double kPi = 3.14159265358979323846;
  FieldRunInputs in;
  in.polarization = std::move(pol);
  in.m = m;
  in.n = 1;
  in.u = u;
  in.diameterMm = 30;
  in.frequencyGHz = f;
  in.screenSize = n;
  in.radius = (n - 1) / 2.0;
  in.centerX = in.centerY = (n - 1) / 2.0;
  in.phaseCos = std::cos(phaseDegrees * kPi / 180);
  in.phaseSin = std::sin(phaseDegrees * kPi / 180);
  in.fileNameText = "abc.pfc";
  return in;
}

}  // namespace tavora::testing
